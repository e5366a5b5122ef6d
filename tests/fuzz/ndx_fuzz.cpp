// The two NDX indexes of a sound table, of any bytes (the input carries both: see Split; an
// empty part keeps the sound file). Walking an index, seeking through it and sorting by it must
// end, fail only with an error that names the index, and leave every file as it was; inserting,
// changing and deleting rows must not crash.

#include "fuzz.h"
#include "kyr/file/dbase/ndx_index.h"
#include "kyr/file/file_column.h"
#include "kyr/file/file_table.h"
#include "shop.h"

namespace {

using namespace kyr;

// More entries than an input of this size can hold: a walk that gets here goes round in a circle.
constexpr std::size_t kEndlessWalk = 1'000'000;

void Walk(KyrConnection& connection, std::string_view damaged) {
  KyrTable* table = connection.OpenTable(fuzz::kTable);
  if (!table) {
    fuzz::CheckFailure(connection.Status(), damaged, "open");
    return;
  }
  for (const char* name : {"NAME", "N"}) {
    auto* column = dynamic_cast<KyrFILEColumn*>(table->GetColumns()->Find(name));
    if (!column || !column->GetIndex()) continue;
    KyrFILEIndex& index = *column->GetIndex();
    auto walk = index.CreateIterator(nullptr, nullptr);
    if (!walk || !walk->IsUsable()) {
      fuzz::CheckFailure(index.Status(), damaged, "iterator");
      continue;
    }
    std::size_t entries = 0;
    for (std::uint32_t r = walk->First(); r != KyrTermIterator::kEnd; r = walk->Next())
      if (++entries == kEndlessWalk) fuzz::Fault("the walk of an index does not end");
    fuzz::CheckFailure(index.Status(), damaged, "walk");
  }
}

void Query(KyrConnection& connection, std::string_view damaged) {
  for (const char* statement :
       {"SELECT * FROM fz WHERE NAME = 'mango'", "SELECT * FROM fz WHERE NAME >= 'k'",
        "SELECT * FROM fz WHERE N > 0 AND N <= 2.5", "SELECT * FROM fz ORDER BY NAME",
        "SELECT NAME FROM fz WHERE N = -2 OR NAME LIKE 'p%'"}) {
    QwRef<KyrCursor> cursor(connection.CreateCursor(1, 0));
    if (!cursor) fuzz::Fault("no cursor", connection.Status().GetMessage());
    if (!cursor->Open(statement, false, KyrCursor::kKeep, KyrCursor::kKeep))
      fuzz::CheckFailure(cursor->Status(), damaged, statement);
    else if (!fuzz::ReadForward(*cursor, 2000))
      fuzz::CheckFailure(cursor->Status(), damaged, statement);
  }
}

void Set(ODbRow& row, std::size_t column, const XaqAny& value) {
  if (column < row.size() && row[column]) row[column]->set(value.get(), value.getReflection());
}

void Edit(KyrConnection& connection) {
  QwRef<KyrCursor> cursor(connection.CreateCursor(1, 0));
  if (!cursor || !cursor->Open("SELECT * FROM fz", false, KyrCursor::kKeep, KyrCursor::kKeep))
    return;
  XaqAny text;
  XaqAny number;
  for (int i = 0; i < 3; ++i) {
    if (!cursor->AppendRow()) break;
    text.setString(i == 1 ? u"apple" : u"banana");
    number.setDouble(0.25 * i);
    Set(*cursor->GetCurrentRow(), 1, text);
    Set(*cursor->GetCurrentRow(), 2, number);
    if (!cursor->UpdateRow()) cursor->CancelRow();
  }
  if (cursor->Move(KyrCursorPosition::First, 0) && cursor->EditRow()) {
    text.setString(u"zebra");
    Set(*cursor->GetCurrentRow(), 1, text);
    if (!cursor->UpdateRow()) cursor->CancelRow();
  }
  if (cursor->Move(KyrCursorPosition::Absolute, 2)) cursor->DeleteRow();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KyrEnvironmentRef environment;
  static const fuzz::Folder folder;
  static const auto table = [] {
    if (!fuzz::WriteShop(*environment, folder.Path(), true)) fuzz::Fault("cannot write the table");
    return folder.Snapshot();
  }();
  const auto parts = fuzz::Split(data, size, 2);
  const std::string textFile = std::string(fuzz::kTextIndex) + ".ndx";
  const std::string numberFile = std::string(fuzz::kNumberIndex) + ".ndx";
  folder.Clear();
  for (const auto& [name, bytes] : table) folder.Put(name, bytes);
  if (!parts[0].empty()) folder.Put(textFile, parts[0]);
  if (!parts[1].empty()) folder.Put(numberFile, parts[1]);
  const auto before = folder.Snapshot();
  const bool textSound = before.at(textFile) == table.at(textFile);
  const bool numberSound = before.at(numberFile) == table.at(numberFile);
  // A failure must name the index that is damaged; with both damaged, either will do.
  const std::string_view damaged = textSound     ? fuzz::kNumberIndex
                                   : numberSound ? fuzz::kTextIndex
                                                 : "fz";

  KyrConnection* connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
  if (!connection) fuzz::Fault("no connection", environment->Status().GetMessage());
  Walk(*connection, damaged);
  Query(*connection, damaged);
  connection->RemoveFromParent();
  fuzz::CheckUnchanged(folder, before, "reading");

  connection = environment->OpenConnection("TYP=DBF;DSN=" + folder.Path());
  if (!connection) fuzz::Fault("no connection", environment->Status().GetMessage());
  Edit(*connection);
  Walk(*connection, "fz");
  connection->RemoveFromParent();
  return 0;
}
