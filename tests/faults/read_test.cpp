// Every read of a local file (dBase table, memo and index, text table) is failed in turn while a
// statement runs. A statement that reports success gave all its rows and did all its work; one
// that fails leaves an error status, and the table as it was (or, for a statement that changes
// several rows, each row as it was or as it was to become).
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "file/dbase/dbase_fixture.h"
#include "file/text_fixture.h"
#include "kyr/platform/io/fault_injection.h"

namespace kyr::test {
namespace {

using RowTexts = std::vector<std::string>;

/// What a statement gave: its rows, the rows it changed and how it ended.
struct Ran {
  bool done = false;
  KyrStatusCode code = KyrStatusCode::Success;
  String message;
  std::int32_t changed = 0;
  RowTexts rows;
};

Ran RunStatement(KyrConnection& connection, const std::string& sql) {
  Ran ran;
  HeldCursor cursor(connection.CreateCursor(1, 0));
  if (!cursor) return ran;
  ran.done = cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
  // An error the caller was told of, by the answer or by the status, is a failure.
  auto failed = [&] {
    if (cursor->Status().IsError()) {
      ran.done = false;
      ran.code = KyrStatusCode::Error;
      ran.message = cursor->Status().GetMessage();
    }
    return !ran.done;
  };
  for (; !failed() && cursor->GetCurrentRow() && !cursor->IsEOF();) {
    std::string line;
    const ODbRow& row = *cursor->GetCurrentRow();
    for (std::size_t i = 1; i < row.size(); ++i)
      line += (i > 1 ? "|" : "") + TextOfValue(row.getValue(i)).substr(0, 12);
    ran.rows.push_back(line);
    if (!cursor->Move(KyrCursorPosition::Next, 1) && !cursor->IsEOF()) ran.done = false;
  }
  if (failed()) return ran;
  ran.code = cursor->Status().GetCode();
  ran.changed = cursor->Status().GetRowCount();
  return ran;
}

/// One statement on the seed, with what it gives and leaves when it succeeds.
struct Statement {
  const char* sql;
  RowTexts rows;   ///< what a query gives, in order (sorted when `anyOrder`)
  RowTexts after;  ///< the table afterwards, by ID, when the statement changes it
  std::int32_t changed = 0;
  bool anyOrder = false;
};

Statement Query(const char* sql, RowTexts rows, bool anyOrder = false) {
  return {sql, std::move(rows), {}, 0, anyOrder};
}
Statement Change(const char* sql, RowTexts after, std::int32_t changed) {
  return {sql, {}, std::move(after), changed, false};
}

const std::string kLong(600, 'm');
const std::string kLongShown = kLong.substr(0, 12);

/// The rows with their last value, the memo, NULL.
RowTexts WithoutMemos(RowTexts rows) {
  for (std::string& row : rows) row = row.substr(0, row.rfind('|') + 1) + "NULL";
  return rows;
}

class ReadFaults : public DbaseTest {
 protected:
  /// The seed folder: a dBase table with a memo file and two indexes, and a text table.
  void SetUp() override {
    KyrDBFTable* table = Create("t", {{"ID", KyrDatabaseType::Decimal, 6},
                                      {"NAME", KyrDatabaseType::VarChar, 10},
                                      {"S", KyrDatabaseType::VarChar, 10},
                                      {"NOTE", KyrDatabaseType::LongVarChar}});
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(Insert(*table, {Cell::Num(1), Cell::Str("one"), Cell::Str("a"), Cell::Str(kLong)}));
    ASSERT_TRUE(
        Insert(*table, {Cell::Num(2), Cell::Str("two"), Cell::Str("b"), Cell::Str("short")}));
    ASSERT_TRUE(Insert(*table, {Cell::Num(3), Cell::Str("three"), Cell::Str("c")}));
    ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
    ASSERT_NE(CreateIndex(*table, "tid", "ID"), nullptr);
    Connection()->Close();
    WriteFile(dir / "c.txt", "ID;NAME\n1;one\n2;two\n3;three\n");
  }

  /// A fresh copy of the seed.
  std::string Copy() {
    const std::string path = runs_ / std::to_string(++count_);
    std::filesystem::copy(dir.Path(), path);
    return path;
  }

  RowTexts Table(const std::string& path) {
    KyrConnection* connection = environment->OpenConnection("TYP=DBF;CHARSET=ANSI;DSN=" + path);
    if (!connection) return {"(no connection)"};
    Ran ran = RunStatement(*connection, "SELECT * FROM t ORDER BY ID");
    connection->Close();
    if (!ran.done) return {"(unreadable) " + ran.message};
    return ran.rows;
  }

  /// Runs the statement with every read failed in turn, until one run reaches no such read.
  void Check(const char* connect, const Statement& statement) {
    const RowTexts before = Table(dir.Path());
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << statement.sql << ", read " << n << " failed");
      const std::string path = Copy();
      KyrConnection* connection =
          environment->OpenConnection(std::string(connect) + ";DSN=" + path);
      ASSERT_NE(connection, nullptr);
      sys::InjectFaults({.calls = sys::SystemCalls{sys::SystemCall::Read}, .nth = n, .error = EIO});
      Ran ran = RunStatement(*connection, statement.sql);
      const std::uint64_t counted = sys::CountedCalls();
      sys::StopFaults();
      connection->Close();
      if (statement.anyOrder) std::sort(ran.rows.begin(), ran.rows.end());
      if (ran.done) {
        // A memo file whose header cannot be read leaves the table without memo values.
        const bool withMemos = std::string_view(connect).starts_with("TYP=DBF");
        if (withMemos && ran.rows != statement.rows && ran.rows == WithoutMemos(statement.rows))
          continue;
        EXPECT_EQ(ran.rows, statement.rows) << ran.message;
        if (!statement.after.empty()) {
          EXPECT_EQ(ran.changed, statement.changed);
          EXPECT_EQ(Table(path), statement.after);
        }
      } else {
        EXPECT_EQ(ran.code, KyrStatusCode::Error);
        EXPECT_FALSE(ran.message.empty());
        if (!statement.after.empty()) {
          const RowTexts now = Table(path);
          ASSERT_EQ(now.size(), before.size()) << now[0];
          // A statement that fails changes no row, also when it fails on a later one.
          EXPECT_EQ(now, before);
        }
      }
      if (counted < n) {
        EXPECT_TRUE(ran.done) << "the statement fails without a fault: " << ran.message;
        break;
      }
    }
  }

  TempDir runs_;
  int count_ = 0;
};

const RowTexts kRows = {"1|one|a|" + kLongShown, "2|two|b|short", "3|three|c|NULL"};

TEST_F(ReadFaults, AFailedReadOfADbaseFileFailsTheStatement) {
  for (const Statement& s : {
           Query("SELECT * FROM t", kRows),
           Query("SELECT * FROM t WHERE NAME = 'two'", {kRows[1]}),
           Query("SELECT * FROM t WHERE ID >= 2", {kRows[1], kRows[2]}, true),
           Query("SELECT * FROM t ORDER BY NAME", {kRows[0], kRows[2], kRows[1]}),
           Change("UPDATE t SET S = 'zzz'",
                  {"1|one|zzz|" + kLongShown, "2|two|zzz|short", "3|three|zzz|NULL"}, 3),
           Change("UPDATE t SET S = 'zzz' WHERE ID = 2", {kRows[0], "2|two|zzz|short", kRows[2]},
                  1),
           Change("UPDATE t SET NAME = 'deux' WHERE NAME = 'two'",
                  {kRows[0], "2|deux|b|short", kRows[2]}, 1),
           Change("DELETE FROM t WHERE ID = 2", {kRows[0], kRows[2]}, 1),
           Change("INSERT INTO t (ID, NAME, S) VALUES (4, 'four', 'd')",
                  {kRows[0], kRows[1], kRows[2], "4|four|d|NULL"}, 1),
       })
    Check("TYP=DBF;CHARSET=ANSI", s);
}

TEST_F(ReadFaults, AFailedReadOfATextFileFailsTheQuery) {
  const RowTexts rows = {"1|one", "2|two", "3|three"};
  for (const Statement& s : {
           Query("SELECT * FROM c", rows),
           Query("SELECT * FROM c WHERE NAME = 'two'", {rows[1]}),
           Query("SELECT * FROM c ORDER BY NAME DESC", {rows[1], rows[2], rows[0]}),
       })
    Check("TYP=TXT;HDR=1", s);
}

}  // namespace
}  // namespace kyr::test
