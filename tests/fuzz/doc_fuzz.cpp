// A database document of any bytes, beside a sound dBase table. A document that does not open
// must get an error that names it and stay as it was. One that opens has every title, name,
// stored query and layout read and every query run, and a query stored; it must then open again.

#include "fuzz.h"
#include "kyr/document/database.h"
#include "kyr/document/query.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/io/memory_stream.h"
#include "shop.h"

namespace {

using namespace kyr;

constexpr std::uint16_t kMostObjects = 200;

void Read(KyrDatabase& database) {
  (void)database.Name();
  (void)database.ConnectStr();
  (void)database.Title();
  QwMemoryStream layout;
  database.GetRelationLayout(layout);
  for (DBObject kind : {DBObject::Table, DBObject::Query, DBObject::Form, DBObject::Report}) {
    const std::uint16_t count = std::min(database.GetObjectCount(kind), kMostObjects);
    for (std::uint16_t i = 0; i < count; ++i) {
      const String name = database.GetObjectName(kind, i);
      KyrObj* object = database.OpenObject(kind, name);
      auto* query = kind == DBObject::Query ? dynamic_cast<KyrQuery*>(object) : nullptr;
      if (!query) continue;
      QwRef<KyrCursor> cursor(query->OpenCursor(1, 0));
      if (cursor) fuzz::ReadForward(*cursor, 100);
    }
  }
}

void Write(KyrDatabase& database) {
  auto* query = dynamic_cast<KyrQuery*>(database.CreateObject(DBObject::Query, "fuzzed"));
  if (query && query->Update("SELECT NAME FROM fz WHERE N > 0", false))
    QwRef<KyrCursor>(database.OpenCursor("fuzzed", 1, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KyrEnvironmentRef environment;
  static const fuzz::Folder folder;
  static const auto table = [] {
    if (!fuzz::WriteShop(*environment, folder.Path(), true)) fuzz::Fault("cannot write the table");
    return folder.Snapshot();
  }();
  const std::string document = folder / "fz.kyr";
  folder.Clear();
  for (const auto& [name, bytes] : table) folder.Put(name, bytes);
  folder.Put("fz.kyr", std::string_view(reinterpret_cast<const char*>(data), size));
  const auto before = folder.Snapshot();

  // Loading reads the document; opening then connects to the source it names, which may fail
  // for reasons of the connect string alone.
  if (!environment->LoadDatabase(document)) {
    fuzz::CheckFailure(environment->Status(), "fz.kyr", "load");
    fuzz::CheckUnchanged(folder, before, "a refused document");
    return 0;
  }
  KyrDatabase* database = environment->OpenDatabase(document);
  if (!database) {
    fuzz::CheckFailure(environment->Status(), "", "open");
    fuzz::CheckUnchanged(folder, before, "a document that did not open");
    // The failed opening may have replaced the loaded database: take whichever is listed.
    if (KyrDatabase* listed = environment->GetDatabaseNoOpen(document)) listed->RemoveFromParent();
    return 0;
  }
  Read(*database);
  Write(*database);
  database->RemoveFromParent();
  // Opening keeps the document's table list in step with the folder, and a query was stored:
  // what the library wrote, it must read again.
  database = environment->OpenDatabase(document);
  if (!database)
    fuzz::Fault("a document written here does not open", environment->Status().GetMessage());
  Read(*database);
  database->RemoveFromParent();
  return 0;
}
