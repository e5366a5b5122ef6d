// A delimited text table of any bytes, read with options of the input's choosing (the input
// carries both: see Split). Reading every row in every direction, with a condition and in
// order, must fail only with an error that names the table and must leave the file as it was.

#include "fuzz.h"
#include "kyr/engine/command_parser.h"
#include "kyr/engine/environment.h"

namespace {

using namespace kyr;

// The options that shape how a text table reads; the input picks their values.
constexpr const char* kTextOptions[] = {"HDR",    "DEL", "STR",     "DECDEL",
                                        "THODEL", "FIX", "CHARSET", "DELETED"};

String ConnectString(const String& folder, std::string_view options) {
  const CommandParser given{String(options)};
  String connect = "TYP=TXT;DSN=" + folder;
  for (const char* name : kTextOptions)
    if (given.Exists(name)) connect += ";" + String(name) + "=" + given.OptionString(name);
  return connect;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KyrEnvironmentRef environment;
  static const fuzz::Folder folder;
  const auto parts = fuzz::Split(data, size, 2);
  folder.Clear();
  folder.Put("fz.txt", parts[1]);
  const auto before = folder.Snapshot();

  KyrConnection* connection = environment->OpenConnection(ConnectString(folder.Path(), parts[0]));
  if (!connection) {
    fuzz::CheckFailure(environment->Status(), "", "connect");
    return 0;
  }
  struct Query {
    const char* statement;
    bool namesColumns;  // and may fail for a table without them
  };
  for (const auto& [statement, namesColumns] :
       {Query{"SELECT * FROM fz", false}, Query{"SELECT * FROM fz ORDER BY 1 DESC", true},
        Query{"SELECT * FROM fz WHERE C1 > '3' OR C2 IS NULL", true}}) {
    QwRef<KyrCursor> cursor(connection->CreateCursor(1, 0));
    if (!cursor) fuzz::Fault("no cursor", connection->Status().GetMessage());
    if (!cursor->Open(statement, false, KyrCursor::kKeep, KyrCursor::kKeep)) {
      if (!namesColumns) fuzz::CheckFailure(cursor->Status(), "fz", statement);
      continue;
    }
    if (!fuzz::ReadForward(*cursor, 5000)) fuzz::CheckFailure(cursor->Status(), "fz", statement);
    for (KyrCursorPosition position :
         {KyrCursorPosition::Last, KyrCursorPosition::Prior, KyrCursorPosition::First}) {
      if (cursor->Move(position, 1))
        fuzz::ReadRow(*cursor);
      else
        fuzz::CheckFailure(cursor->Status(), "fz", statement);
    }
  }
  connection->RemoveFromParent();
  fuzz::CheckUnchanged(folder, before, "reading");
  return 0;
}
