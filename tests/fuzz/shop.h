#pragma once
// The small dBase table that the targets and their seeds start from, written by the library
// itself: "fz" with a text, a number, a date, a truth and a memo column, rows with and without
// memos, one of them deleted, and an NDX index on the text and one on the number.

#include <string>

#include "fuzz.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/index.h"
#include "kyr/engine/table.h"
#include "kyr/platform/time/date_time.h"

namespace kyr::fuzz {

inline constexpr const char* kTable = "fz";
inline constexpr const char* kTextIndex = "fzname";
inline constexpr const char* kNumberIndex = "fznum";

namespace detail {

inline bool Failed(const KyrObj& object) {
  std::fprintf(stderr, "cannot write the table: %s\n", object.Status().GetMessage().c_str());
  return false;
}

inline bool AddIndex(KyrTable& table, const char* name, const char* column) {
  KyrIndex* index = table.CreateIndex(name);
  if (!index) return Failed(table);
  index->GetColumns()->Append(ODbRef<KyrColumn>(table.GetColumns()->Find(column)->Clone()));
  return index->Update() || Failed(*index);
}

}  // namespace detail

/// Writes the table into the folder, with its indexes when `indexed`; false (and a line on
/// standard error) when it cannot.
inline bool WriteShop(KyrEnvironment& environment, const std::string& folder, bool indexed) {
  KyrConnection* connection = environment.OpenConnection("TYP=DBF;DSN=" + folder);
  if (!connection) return detail::Failed(environment);
  bool written = false;
  {
    KyrTable* table = connection->CreateTable(kTable);
    if (!table) return detail::Failed(*connection);
    const ColumnFlags nullable{ColumnFlag::Nullable};
    struct Spec {
      const char* name;
      KyrDatabaseType type;
      std::uint32_t length;
      std::uint16_t scale;
    };
    for (const Spec& c :
         {Spec{"NAME", KyrDatabaseType::VarChar, 8, 0}, Spec{"N", KyrDatabaseType::Decimal, 6, 2},
          Spec{"DAY", KyrDatabaseType::Date, 0, 0}, Spec{"OK", KyrDatabaseType::Bit, 0, 0},
          Spec{"NOTE", KyrDatabaseType::LongVarChar, 0, 0}})
      table->GetColumns()->Append(
          ODbRef<KyrColumn>(connection->CreateColumn(c.name, c.type, c.length, c.scale, nullable)));
    if (!table->Update()) return detail::Failed(*table);
    if (indexed && !(detail::AddIndex(*table, kTextIndex, "NAME") &&
                     detail::AddIndex(*table, kNumberIndex, "N")))
      return false;
    QwRef<KyrCursor> cursor(table->OpenCursor(1, 0));
    if (!cursor) return detail::Failed(*table);
    const char16_t* names[] = {u"pear", u"apple", u"mango", u"fig", u"kiwi", u"plum"};
    for (int i = 0; i < 6; ++i) {
      if (!cursor->AppendRow()) return detail::Failed(*cursor);
      ODbRow& row = *cursor->GetCurrentRow();
      XaqAny value;
      value.setString(names[i]);
      row[1]->set(value.get(), value.getReflection());
      value.setDouble(1.25 * i - 2);
      row[2]->set(value.get(), value.getReflection());
      const Date day(static_cast<std::uint16_t>(1 + i), 3, 2024);
      row[3]->set(&day, Date_getReflection());
      value.setBOOL(i % 2 == 0);
      row[4]->set(value.get(), value.getReflection());
      if (i % 3 != 1) {
        value.setString(i == 4 ? std::u16string(700, u'm') : std::u16string(u"note ") + names[i]);
        row[5]->set(value.get(), value.getReflection());
      }
      if (!cursor->UpdateRow()) return detail::Failed(*cursor);
    }
    if (!cursor->Move(KyrCursorPosition::Absolute, 3) || !cursor->DeleteRow())
      return detail::Failed(*cursor);
    written = true;
  }
  connection->RemoveFromParent();
  return written;
}

}  // namespace kyr::fuzz
