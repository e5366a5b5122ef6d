// A seeded run of inserts, updates and deletes, with packs and reopenings between, judged by
// SQLite holding the same rows; the indexes answer terms as SQLite does.
#include <sqlite3.h>

#include <random>
#include <set>

#include "dbase_fixture.h"
#include "kyr/file/operators.h"

namespace kyr::test {
namespace {

// An SQLite database in memory that lives as long as the object. Exec is void because ASSERT_EQ
// needs it; Rows answers text, so that a result can be compared with the fixture's rows as a
// whole.
class Sqlite {
 public:
  Sqlite() { sqlite3_open(":memory:", &db_); }
  ~Sqlite() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error << sql;
  }
  // Each row's values joined by '|', NULL as "NULL" and numbers as the fixture shows them.
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i) line += "|";
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_NULL:
            line += "NULL";
            break;
          case SQLITE_TEXT:
            line += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            break;
          default: {
            char text[64];
            // Fifteen digits hide the binary remainder of a decimal such as -87.66. Whole numbers
            // pass here too and print without a point, which lets std::stoul read a position back.
            std::snprintf(text, sizeof text, "%.15g", sqlite3_column_double(statement, i));
            line += text;
          }
        }
      }
      rows.push_back(line);
    }
    // sqlite3_close refuses a database that still has unfinalized statements.
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The texts used here are letters alone, so no quote inside them needs doubling. Seventeen digits
// bring a double back exactly.
std::string Quote(const Cell& c) {
  if (c.kind == Cell::Null) return "NULL";
  if (c.kind == Cell::Text) return "'" + c.text + "'";
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", c.number);
  return text;
}

using DbaseRandom = DbaseTest;

TEST_F(DbaseRandom, ChangesPacksAndReopeningsLeaveTheRowsOfSqlite) {
  KyrDBFTable* table = Create("r", {{"NAME", KyrDatabaseType::VarChar, 8},
                                    {"N", KyrDatabaseType::Decimal, 9, 2},
                                    {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  ASSERT_NE(CreateIndex(*table, "rname", "NAME"), nullptr);
  ASSERT_NE(CreateIndex(*table, "rn", "N"), nullptr);
  Sqlite model;
  // pos is the record number and gone the deletion mark. A deleted row keeps its record number
  // until the table is packed, so the model has to keep the row as well.
  model.Exec("CREATE TABLE r (pos INTEGER, gone INTEGER, name TEXT, n REAL, note TEXT)");
  std::mt19937 random(20261229);
  const char* names[] = {"ann", "Ann", "ANN", "bob", "Bo", "zed", "Zed", "x"};
  auto cell = [&](int column) -> Cell {
    if (random() % 6 == 0) return {};
    switch (column) {
      case 1:
        return Cell::Str(names[random() % 8]);
      case 2:
        // The cast to int comes before the subtraction because random() is unsigned: 1234 - 10000
        // gives -8766 and so -87.66. The range is -100.00 to 100.00.
        return Cell::Num(static_cast<double>(static_cast<int>(random() % 20001) - 10000) / 100.0);
      default:
        return Cell::Str(std::string(random() % 1500 + 1, static_cast<char>('a' + random() % 26)));
    }
  };
  const char* columns[] = {"", "name", "n", "note"};
  std::uint32_t records = 0;
  KyrConnection* current = Connection();
  for (int step = 0; step < 1200; ++step) {
    SCOPED_TRACE(step);
    const unsigned choice = random() % 10;
    std::vector<std::string> live = model.Rows("SELECT pos FROM r WHERE gone = 0");
    if (choice < 5 || live.empty()) {
      std::vector<Cell> row = {cell(1), cell(2), cell(3)};
      ASSERT_TRUE(Insert(*table, row)) << table->Status().GetMessage();
      // The number the new row must have got; updates and deletes address rows by it, so a wrong
      // count would change another row.
      ++records;
      model.Exec("INSERT INTO r VALUES (" + std::to_string(records) + ", 0, " + Quote(row[0]) +
                 ", " + Quote(row[1]) + ", " + Quote(row[2]) + ")");
    } else if (choice < 8) {
      const std::string pos = live[random() % live.size()];
      std::vector<std::pair<std::uint16_t, Cell>> changes;
      std::string set;
      // Each column is changed in half of the cases, so about one update in eight changes none.
      // The table must accept that too, while SQLite has no UPDATE with an empty SET, hence the
      // test of set below.
      for (std::uint16_t c = 1; c <= 3; ++c) {
        if (random() % 2) continue;
        changes.push_back({c, cell(c)});
        set += std::string(set.empty() ? "" : ", ") + columns[c] + " = " +
               Quote(changes.back().second);
      }
      ASSERT_TRUE(Update(*table, static_cast<std::uint32_t>(std::stoul(pos)), changes))
          << table->Status().GetMessage();
      if (!set.empty()) model.Exec("UPDATE r SET " + set + " WHERE pos = " + pos);
    } else {
      const std::string pos = live[random() % live.size()];
      ASSERT_TRUE(Delete(*table, static_cast<std::uint32_t>(std::stoul(pos))))
          << table->Status().GetMessage();
      model.Exec("UPDATE r SET gone = 1 WHERE pos = " + pos);
    }
    if (step % 150 == 149) {
      // Packing removes the deleted rows and closes the gaps: rows at 2, 5 and 9 become 1, 2 and
      // 3. The model does the same, and records falls back to the number of rows left, so that the
      // next insert continues from there.
      ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
      model.Exec("DELETE FROM r WHERE gone = 1");
      model.Exec("UPDATE r SET pos = (SELECT COUNT(*) FROM r AS o WHERE o.pos <= r.pos)");
      records = static_cast<std::uint32_t>(model.Rows("SELECT pos FROM r").size());
    }
    if (step % 200 == 199) {
      // Reopened by a connection of its own, the table reads as the model.
      current->Close();
      current = Connect(";CHARSET=ANSI");
      table = Open("r", current);
      ASSERT_NE(table, nullptr);
    }
    // Comes after the pack and the reopening, so the last step, 1199, which does both, is judged
    // in its final state.
    if (step % 100 == 99 || step == 1199) {
      ASSERT_EQ(Rows(*table),
                model.Rows("SELECT name, n, note FROM r WHERE gone = 0 ORDER BY pos"));
      // Terms answered by the indexes, judged by SQLite.
      auto* nameColumn = dynamic_cast<KyrFILEColumn*>(table->GetStoredColumns()->Find("NAME"));
      auto* nColumn = dynamic_cast<KyrFILEColumn*>(table->GetStoredColumns()->Find("N"));
      ASSERT_TRUE(nameColumn && nameColumn->GetIndex() && nColumn && nColumn->GetIndex());
      // An index walks in the order of its keys; the set brings the records into number order,
      // which ORDER BY pos gives for the model.
      auto positions = [](KyrTermIterator& walk) {
        std::vector<std::string> found;
        std::set<std::uint32_t> sorted;
        for (std::uint32_t r = walk.First(); r != KyrTermIterator::kEnd; r = walk.Next())
          sorted.insert(r);
        for (std::uint32_t r : sorted) found.push_back(std::to_string(r));
        return found;
      };
      KyrOp_COMPARE equal(KyrOperatorCode::Equal);
      KyrOperandValue name(KyrDatabaseType::VarChar);
      XaqAny ann;
      ann.setString(u"ann");
      const_cast<ODbVariant*>(name.Value())->set(ann.get(), ann.getReflection());
      // The index must ignore case: ann also finds Ann and ANN, as NOCASE does.
      auto walk = nameColumn->GetIndex()->CreateIterator(&equal, &name);
      EXPECT_EQ(positions(*walk), model.Rows("SELECT pos FROM r WHERE gone = 0 AND name = 'ann' "
                                             "COLLATE NOCASE ORDER BY pos"));
      KyrOp_COMPARE atLeast(KyrOperatorCode::GreaterEqual);
      KyrOperandResultNUM zero(0);
      walk = nColumn->GetIndex()->CreateIterator(&atLeast, &zero);
      // Rows without a value fail n >= 0 in SQL, so this walk may not include them; the IS NULL
      // walk below, which needs no operand, must give exactly those.
      EXPECT_EQ(positions(*walk),
                model.Rows("SELECT pos FROM r WHERE gone = 0 AND n >= 0 ORDER BY pos"));
      KyrOp_ISNULL isNull;
      walk = nColumn->GetIndex()->CreateIterator(&isNull, nullptr);
      EXPECT_EQ(positions(*walk),
                model.Rows("SELECT pos FROM r WHERE gone = 0 AND n IS NULL ORDER BY pos"));
    }
  }
}

}  // namespace
}  // namespace kyr::test
