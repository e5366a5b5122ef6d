// A dBase table and its memo file of any bytes (the input carries both: see Split). Reading
// every field in every direction must fail only with an error that names the table, and reading
// through a condition and in sorted order must not crash; both leave the files as they were.
// Editing, appending and deleting must not crash.

#include "fuzz.h"
#include "kyr/engine/environment.h"
#include "shop.h"

namespace {

using namespace kyr;
using fuzz::CheckFailure;

// A condition of literals, which a table may test on the record's bytes before it decodes
// them, and a sorted result, which a table may read ahead in file order.
constexpr const char* kQueries[] = {
    "SELECT * FROM fz WHERE NAME = 'pear' AND N < 100 AND DAY > {d '2000-01-01'}",
    "SELECT * FROM fz WHERE NAME >= 'a' ORDER BY NAME DESC",
};

// Read every row of each query forward (a fuzzed table may lack the columns they name, so any
// failure is allowed): none may crash, and the files stay as they were.
void Query(KyrConnection& connection) {
  for (const char* sql : kQueries) {
    QwRef<KyrCursor> cursor(connection.CreateCursor(1, 0));
    if (!cursor) fuzz::Fault("no cursor", connection.Status().GetMessage());
    if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) continue;
    fuzz::ReadForward(*cursor, 2000);
  }
}

// Open, read every row forward, then move to the last, back, to the first and by position.
void Read(KyrConnection& connection) {
  QwRef<KyrCursor> cursor(connection.CreateCursor(1, 0));
  if (!cursor) fuzz::Fault("no cursor", connection.Status().GetMessage());
  if (!cursor->Open("SELECT * FROM fz", false, KyrCursor::kKeep, KyrCursor::kKeep)) {
    CheckFailure(cursor->Status(), fuzz::kTable, "open");
    return;
  }
  if (!fuzz::ReadForward(*cursor, 2000)) CheckFailure(cursor->Status(), fuzz::kTable, "next");
  struct Step {
    KyrCursorPosition position;
    std::int32_t offset;
  };
  for (const Step& s : {Step{KyrCursorPosition::Last, 0}, Step{KyrCursorPosition::Prior, 1},
                        Step{KyrCursorPosition::First, 0}, Step{KyrCursorPosition::Absolute, 3},
                        Step{KyrCursorPosition::Relative, -2}}) {
    if (cursor->Move(s.position, s.offset))
      fuzz::ReadRow(*cursor);
    else
      CheckFailure(cursor->Status(), fuzz::kTable, "move");
  }
}

void Set(ODbRow& row, std::size_t column, const XaqAny& value) {
  if (column < row.size() && row[column]) row[column]->set(value.get(), value.getReflection());
}

// Change the first row, append one and delete the last; any of these may be refused.
void Edit(KyrConnection& connection) {
  QwRef<KyrCursor> cursor(connection.CreateCursor(1, 0));
  if (!cursor || !cursor->Open("SELECT * FROM fz", false, KyrCursor::kKeep, KyrCursor::kKeep))
    return;
  XaqAny text;
  text.setString(u"edited");
  XaqAny number;
  number.setDouble(7.5);
  if (cursor->Move(KyrCursorPosition::First, 0) && cursor->EditRow()) {
    Set(*cursor->GetCurrentRow(), 1, text);
    Set(*cursor->GetCurrentRow(), 5, text);
    if (!cursor->UpdateRow()) cursor->CancelRow();
  }
  if (cursor->AppendRow()) {
    Set(*cursor->GetCurrentRow(), 1, text);
    Set(*cursor->GetCurrentRow(), 2, number);
    Set(*cursor->GetCurrentRow(), 5, text);
    if (!cursor->UpdateRow()) cursor->CancelRow();
  }
  if (cursor->Move(KyrCursorPosition::Last, 0)) cursor->DeleteRow();
  fuzz::ReadForward(*cursor, 2000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KyrEnvironmentRef environment;
  static const fuzz::Folder folder;
  const auto parts = fuzz::Split(data, size, 2);
  folder.Clear();
  folder.Put("fz.dbf", parts[0]);
  if (!parts[1].empty()) folder.Put("fz.dbt", parts[1]);
  const auto before = folder.Snapshot();

  KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
  if (!connection) fuzz::Fault("no connection", environment->Status().GetMessage());
  Read(*connection);
  Query(*connection);
  connection->RemoveFromParent();
  fuzz::CheckUnchanged(folder, before, "reading");

  connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
  if (!connection) fuzz::Fault("no connection", environment->Status().GetMessage());
  Edit(*connection);
  connection->RemoveFromParent();
  return 0;
}
