// A forward-only cursor on which nothing else is asked takes a lean way to its next row. Each
// scan here runs twice, once so and once with a hook on the environment, which sends every move
// the ordinary way: both must give the same rows, positions, answers and statuses, also when a
// read of the file fails part-way. The rows themselves are judged by a plain list of the rows
// written and by the table read without a cursor.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "file/dbase/dbase_fixture.h"
#include "file/text_fixture.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

using Position = KyrCursorPosition;

constexpr int kRows = 3000;

/// Row `id` of the tables: some texts and numbers NULL, every seventh row deleted in the dBase
/// table.
struct Generated {
  int id;
  std::string name;  ///< empty for NULL
  std::string city;
  long cents;
  bool deleted;
};

Generated Row(int id) {
  return {id, id % 11 == 0 ? "" : "name-" + std::to_string(id * 37 % 1000),
          "c" + std::to_string(id % 5), static_cast<long>(id) * 7919 % 20000, id % 7 == 0};
}

std::string Amount(long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", static_cast<double>(cents) / 100);
  return text;
}

/// What a scan gave: a line for each row (its position and values) and how it ended.
struct Scanned {
  std::vector<std::string> rows;
  bool ended = false;  ///< the last move answered false
  KyrStatusCode code = KyrStatusCode::Success;
  bool eof = false;
  std::int32_t position = 0;
  bool messaged = false;     ///< the status carries a message
  bool named = false;        ///< the message names the table's file
  bool againNoData = false;  ///< a move after the end finds nothing again
  friend bool operator==(const Scanned&, const Scanned&) = default;
};

std::ostream& operator<<(std::ostream& out, const Scanned& s) {
  out << s.rows.size() << " rows";
  if (!s.rows.empty()) out << " (last " << s.rows.back() << ")";
  return out << ", ended " << s.ended << " with " << static_cast<int>(s.code) << ", eof " << s.eof
             << " at " << s.position << (s.againNoData ? ", then no data" : "");
}

/// Counts the moves that the begin hook saw.
struct Counter {
  long calls = 0;
  static long Called(void* instance, void*) {
    ++static_cast<Counter*>(instance)->calls;
    return 0;
  }
};

class ForwardScan : public DbaseTest {
 protected:
  void SetUp() override {
    KyrDBFTable* table = Create("s", {{"ID", KyrDatabaseType::Decimal, 8, 0},
                                      {"NAME", KyrDatabaseType::VarChar, 12},
                                      {"CITY", KyrDatabaseType::VarChar, 4},
                                      {"AMOUNT", KyrDatabaseType::Decimal, 12, 2}});
    ASSERT_NE(table, nullptr);
    std::string csv = "ID;NAME;CITY;AMOUNT\n";
    for (int id = 1; id <= kRows; ++id) {
      const Generated row = Row(id);
      ASSERT_TRUE(
          Insert(*table, {Cell::Num(id), row.name.empty() ? Cell{} : Cell::Str(row.name),
                          Cell::Str(row.city), Cell::Num(static_cast<double>(row.cents) / 100)}));
      if (row.deleted) {
        ASSERT_TRUE(Delete(*table, static_cast<std::uint32_t>(id)));
      }
      csv += std::to_string(id) + ";" + row.name + ";" + row.city + ";" + Amount(row.cents) + "\n";
    }
    Connection()->Close();
    WriteFile(dir / "c.txt", csv);
  }

  /// Scans the query forward only, the ordinary way when `ordinary`, and describes each row.
  Scanned Scan(KyrConnection& connection, const std::string& sql, bool ordinary,
               CursorOptions options = {}) {
    Scanned scanned;
    Counter counter;
    environment->beginHook = ordinary ? Link(&counter, &Counter::Called) : Link();
    options.Set(CursorOption::ReadOnly);
    options.Set(CursorOption::ForwardOnly);
    HeldCursor cursor(connection.CreateCursor(1, options.ToBits()));
    if (!cursor) return scanned;
    // Opening answers for the statement; the status tells whether the first row was read.
    bool onRow = cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep) &&
                 !cursor->Status().IsError() && !cursor->IsEOF();
    if (onRow && options.Has(CursorOption::NoFirstMove)) onRow = cursor->Move(Position::Next, 1);
    long moves = 0;
    for (; onRow; onRow = cursor->Move(Position::Next, 1), ++moves) {
      const ODbRow& row = *cursor->GetCurrentRow();
      std::string line = std::to_string(cursor->GetCurrentPos()) + ":";
      for (std::size_t i = 1; i < row.size(); ++i)
        line += (i > 1 ? "|" : "") + TextOfValue(row.getValue(i));
      scanned.rows.push_back(line);
    }
    scanned.ended = true;
    scanned.code = cursor->Status().GetCode();
    scanned.messaged = !cursor->Status().GetMessage().empty();
    scanned.named = cursor->Status().GetMessage().find("s.dbf") != String::npos;
    scanned.eof = cursor->IsEOF();
    scanned.position = cursor->GetCurrentPos();
    if (scanned.code == KyrStatusCode::NoData)
      scanned.againNoData =
          !cursor->Move(Position::Next, 1) && cursor->Status().GetCode() == KyrStatusCode::NoData;
    environment->beginHook = Link();
    // The hook proves the ordinary way: it saw every move.
    if (ordinary) {
      EXPECT_GE(counter.calls, moves) << sql;
    }
    return scanned;
  }

  KyrConnection& Dbase() {
    KyrConnection* connection = Connect(";CHARSET=ANSI");
    EXPECT_NE(connection, nullptr);
    return *connection;
  }
  KyrConnection& Text() {
    KyrConnection* connection =
        environment->OpenConnection("TYP=TXT;HDR=1;DEL=;;DECDEL=.;DSN=" + dir.Path());
    EXPECT_NE(connection, nullptr) << environment->Status().GetMessage();
    return *connection;
  }
};

/// The lines a scan of the rows that `keep` lets through gives, with `line` for each.
template <class Keep, class Line>
std::vector<std::string> Expected(bool withDeleted, Keep keep, Line line) {
  std::vector<std::string> rows;
  for (int id = 1; id <= kRows; ++id) {
    const Generated row = Row(id);
    if ((row.deleted && !withDeleted) || !keep(row)) continue;
    rows.push_back(std::to_string(rows.size() + 1) + ":" + line(row));
  }
  return rows;
}

std::string Name(const Generated& row) { return row.name.empty() ? "NULL" : row.name; }

std::string Whole(const Generated& row) {
  return std::to_string(row.id) + "|" + Name(row) + "|" + row.city + "|" + Amount(row.cents);
}

TEST_F(ForwardScan, TheLeanWayGivesWhatTheOrdinaryWayGives) {
  const auto all = [](const Generated&) { return true; };
  const auto filtered = [](const Generated& row) { return row.city == "c3" && row.cents < 5000; };
  struct Case {
    const char* sql;
    bool text;
    CursorOptions options;
    std::vector<std::string> rows;
  };
  const CursorOptions none;
  const CursorOptions unmoved{CursorOption::NoFirstMove};
  const Case cases[] = {
      {"SELECT * FROM s", false, none, Expected(false, all, Whole)},
      {"SELECT * FROM s", false, unmoved, Expected(false, all, Whole)},
      // A record test refuses most rows before they are decoded.
      {"SELECT * FROM s WHERE CITY = 'c3' AND AMOUNT < 50", false, none,
       Expected(false, filtered, Whole)},
      // A condition that only the interpreter answers, and a column selected twice.
      {"SELECT NAME, ID, NAME FROM s WHERE ID > 2500 OR CITY = 'zz'", false, none,
       Expected(
           false, [](const Generated& row) { return row.id > 2500; },
           [](const Generated& row) {
             return Name(row) + "|" + std::to_string(row.id) + "|" + Name(row);
           })},
      {"SELECT * FROM s WHERE ID > 99999", false, none, {}},
      {"SELECT * FROM c", true, none, Expected(true, all, Whole)},
      {"SELECT * FROM c WHERE CITY = 'c3' AND AMOUNT < 50", true, none,
       Expected(true, filtered, Whole)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    KyrConnection& connection = c.text ? Text() : Dbase();
    const Scanned lean = Scan(connection, c.sql, false, c.options);
    const Scanned ordinary = Scan(connection, c.sql, true, c.options);
    EXPECT_EQ(lean.rows, c.rows);
    EXPECT_EQ(lean.code, KyrStatusCode::NoData);
    EXPECT_TRUE(lean.eof);
    EXPECT_TRUE(lean.againNoData);
    EXPECT_EQ(lean, ordinary);
    connection.Close();
  }
}

TEST_F(ForwardScan, AReadThatFailsPartWayFailsTheMoveOnBothWays) {
  const std::vector<std::string> whole = Expected(
      false, [](const Generated&) { return true; }, Whole);
  int failedScans = 0;
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "read " << n << " failed");
    Scanned ways[2];
    std::uint64_t counted = 0;
    for (const bool ordinary : {false, true}) {
      KyrConnection& connection = Dbase();
      sys::InjectFaults({.calls = sys::SystemCalls{sys::SystemCall::Read}, .nth = n, .error = EIO});
      ways[ordinary] = Scan(connection, "SELECT * FROM s", ordinary);
      counted = sys::CountedCalls();
      sys::StopFaults();
      connection.Close();
    }
    EXPECT_EQ(ways[0], ways[1]);
    const Scanned& lean = ways[0];
    if (lean.code == KyrStatusCode::NoData) {
      EXPECT_EQ(lean.rows, whole);
    } else {
      // No clean end: an error that names what failed, after a true prefix of the rows.
      ++failedScans;
      EXPECT_EQ(lean.code, KyrStatusCode::Error);
      EXPECT_TRUE(lean.messaged);
      EXPECT_TRUE(lean.named);
      EXPECT_FALSE(lean.eof);
      ASSERT_LT(lean.rows.size(), whole.size());
      EXPECT_TRUE(std::equal(lean.rows.begin(), lean.rows.end(), whole.begin()));
    }
    if (counted < n) break;
  }
  // The table spans many reads of its stream: some failed in the middle of the scan.
  EXPECT_GT(failedScans, 2);
}

}  // namespace
}  // namespace kyr::test
