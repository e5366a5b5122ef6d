// Writes database documents of the library's own making as inputs of doc_fuzz: over the folder
// they lie in, with stored queries, a form and a report, a relation layout, a table filter and
// a password in the connect string.

#include "fuzz.h"
#include "kyr/document/database.h"
#include "kyr/document/query.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/io/memory_stream.h"
#include "shop.h"

namespace {

using namespace kyr;

// The table is written once, and the four documents then take turns under one path: each round
// removes the last document, then creates, opens, fills and detaches a new one and reads its bytes
// back. Fill stops at the first object that cannot be made. Any failure makes the lambda answer an
// empty map, dropping seeds already gathered, and SeedsMain then exits with 1 without writing a
// file.
bool Fill(KyrDatabase& database, bool many) {
  const char* statements[] = {"SELECT * FROM fz",
                              "SELECT NAME, N FROM fz WHERE N > 0 ORDER BY NAME",
                              "SELECT COUNT(*) FROM fz WHERE NOTE IS NOT NULL"};
  const int queries = many ? 3 : 1;
  for (int i = 0; i < queries; ++i) {
    auto* query =
        dynamic_cast<KyrQuery*>(database.CreateObject(DBObject::Query, "q" + std::to_string(i)));
    if (!query || !query->Update(statements[i], false)) return false;
  }
  if (!many) return true;
  for (DBObject kind : {DBObject::Form, DBObject::Report}) {
    KyrObj* object = database.CreateObject(kind, kind == DBObject::Form ? "entry" : "list");
    if (!object) return false;
  }
  QwMemoryStream layout;
  // 23 is the length of the text without its closing null; it must change with the text.
  layout.Write("layout of the relations", 23);
  layout.Seek(0);
  return database.AlterRelationLayout(layout);
}

}  // namespace

int main(int argc, char** argv) {
  return fuzz::SeedsMain(argc, argv, [] {
    std::map<std::string, std::string> seeds;
    KyrEnvironmentRef environment;
    const fuzz::Folder folder;
    if (!fuzz::WriteShop(*environment, folder.Path(), true)) return seeds;
    struct Seed {
      const char* name;
      const char* connect;
      bool many;
    };
    // DSN=. keeps the scratch folder's random path out of the document, since doc_fuzz puts the
    // bytes into another folder.
    for (const Seed& s :
         {Seed{"plain", "TYP=DBF;DSN=.", false}, Seed{"full", "TYP=DBF;DSN=.", true},
          Seed{"filtered", "TYP=DBF;DSN=.;TBL_FILTER=1;TABLE=fz\x0b", true},
          Seed{"password", "TYP=DBF;DSN=.;UID=ann;PWD=secret", false}}) {
      const std::string path = folder / "fz.kyr";
      std::filesystem::remove(path);
      if (!environment->CreateDatabase(path, "Fuzzed shop", s.connect)) {
        std::fprintf(stderr, "%s\n", environment->Status().GetMessage().c_str());
        return decltype(seeds){};
      }
      KyrDatabase* database = environment->OpenDatabase(path);
      if (!database || !Fill(*database, s.many)) {
        // Without a database only the environment can hold the error; with one, Fill failed and
        // the database is asked.
        std::fprintf(stderr, "%s: %s\n", s.name,
                     (database ? database->Status() : environment->Status()).GetMessage().c_str());
        return decltype(seeds){};
      }
      database->RemoveFromParent();
      // Must be read before the next round removes the file.
      seeds[s.name] = fuzz::ReadFile(path);
    }
    return seeds;
  });
}
