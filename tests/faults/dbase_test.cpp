// Every file call of a change to an indexed dBase table with memos is failed in turn, or the
// process is killed there. Another program's reader (python3-dbf) then judges what is on disk:
// the rows written before are all there, a failed change left the old state and a reported one
// the new, and packing and altering leave a complete table with its memos at every moment.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "faults/judge.h"
#include "file/dbase/dbase_fixture.h"
#include "file/text_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/index.h"
#include "kyr/engine/messages.h"
#include "kyr/platform/io/fault_injection.h"
#include "support/run.h"

namespace kyr::test {
namespace {

/// One change, with the records it leaves when it is complete.
struct Change {
  const char* name;
  /// Readies the table, outside the counted calls; may be empty.
  std::function<void(KyrConnection&, KyrDBFTable&)> prepare;
  std::function<bool(KyrConnection&, KyrDBFTable&)> run;
  /// The tables when the change is complete, from those before it.
  std::function<std::map<std::string, Records>(std::map<std::string, Records>)> after;
  /// Whether the change replaces the table's files.
  bool rebuilds = false;
  /// Whether a kill may leave one record with some fields new and the others old: a memo
  /// written over its old blocks reaches the file before the record does.
  bool mixesFields = false;
};

const std::string kLongNote(900, 'y');
const std::string kNewNote(700, 'x');

Records Live(const Records& records) {
  Records live;
  for (const std::string& r : records)
    if (r[0] != '*') live.push_back(r);
  return live;
}

// The fixture's row edits, for the table of changes.
struct Edits : DbaseTest {
  using DbaseTest::Delete;
  using DbaseTest::Insert;
  using DbaseTest::Update;
};

std::vector<Change> Changes() {
  using Tables = std::map<std::string, Records>;
  return {
      {"insert",
       {},
       [](KyrConnection&, KyrDBFTable& t) {
         return Edits::Insert(
             t, {Cell::Str("new"), Cell::Num(9.5), Cell::Str("cx"), Cell::Str(kNewNote)});
       },
       [](Tables tables) {
         tables["t"].push_back("new|9.5|cx|" + kNewNote);
         return tables;
       }},
      {"update moving the memo and a key",
       {},
       [](KyrConnection&, KyrDBFTable& t) {
         return Edits::Update(t, 2, {{1, Cell::Str("upd")}, {4, Cell::Str(kLongNote)}});
       },
       [](Tables tables) {
         tables["t"][1] = "upd|1.5|c1|" + kLongNote;
         return tables;
       },
       false,
       true},
      {"update writing the memo in place",
       {},
       [](KyrConnection&, KyrDBFTable& t) {
         return Edits::Update(t, 5, {{2, Cell::Num(42)}, {4, Cell::Str("tiny")}});
       },
       [](Tables tables) {
         tables["t"][4] = "n4|42|c1|tiny";
         return tables;
       },
       false,
       true},
      {"delete",
       {},
       [](KyrConnection&, KyrDBFTable& t) { return Edits::Delete(t, 4); },
       [](Tables tables) {
         tables["t"][3] = "*" + tables["t"][3];
         return tables;
       }},
      {"pack",
       {},
       [](KyrConnection&, KyrDBFTable& t) { return t.Compress(); },
       [](Tables tables) {
         tables["t"] = Live(tables["t"]);
         return tables;
       },
       true},
      {"alter",
       [](KyrConnection& c, KyrDBFTable& t) {
         ODbRef<KyrColumn> added(c.CreateColumn("EXTRA", KyrDatabaseType::VarChar, 4, 0,
                                                ColumnFlags{ColumnFlag::Nullable}));
         added->position = t.GetColumns()->Count();
         t.GetColumns()->Append(added);
       },
       [](KyrConnection&, KyrDBFTable& t) { return t.Update(); },
       [](Tables tables) {
         Records altered;
         for (const std::string& r : Live(tables["t"])) altered.push_back(r + "|NULL");
         tables["t"] = altered;
         return tables;
       },
       true},
      {"alter dropping an indexed column",
       [](KyrConnection&, KyrDBFTable& t) { t.GetColumns()->Remove(2); },
       [](KyrConnection&, KyrDBFTable& t) { return t.Update(); },
       [](Tables tables) {
         Records altered;
         for (const std::string& r : Live(tables["t"])) {
           const std::vector<std::string> fields = Split(r);
           altered.push_back(fields[0] + "|" + fields[2] + "|" + fields[3]);
         }
         tables["t"] = altered;
         return tables;
       },
       true},
      {"rename",
       {},
       [](KyrConnection&, KyrDBFTable& t) { return t.Rename("u"); },
       [](Tables tables) {
         tables["u"] = tables["t"];
         tables.erase("t");
         return tables;
       }},
      {"create index",
       {},
       [](KyrConnection&, KyrDBFTable& t) {
         KyrIndex* index = t.CreateIndex("tcode");
         KyrColumn* key = index ? t.GetStoredColumns()->Find("CODE") : nullptr;
         if (!key) return false;
         index->GetColumns()->Append(ODbRef<KyrColumn>(key->Clone()));
         return index->Update();
       },
       [](Tables tables) { return tables; }},
  };
}

/// What one run left: whether the change reported success, and the status it gave.
struct Outcome {
  bool done = false;
  bool killed = false;
  String message;
  std::uint64_t counted = 0;
};

class DbaseFaultRuns : public SeededDbaseTest {
 protected:
  std::string RunDir(const Change& change, bool kill, std::uint64_t n) {
    std::string name = change.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string path = runs_ / (std::to_string(++runCount_) + "-" + name +
                                      (kill ? "-kill-" : "-fail-") + std::to_string(n));
    EXPECT_TRUE(std::filesystem::create_directory(path));
    for (const auto& [file, bytes] : seed_) WriteFile(path + "/" + file, bytes);
    return path;
  }

  KyrConnection* ConnectTo(const std::string& path) {
    return environment->OpenConnection("TYP=DBF;CHARSET=ANSI;DSN=" + path);
  }

  // The change with the n-th counted file call failed.
  Outcome Fail(const Change& change, const std::string& path, std::uint64_t n,
               sys::SystemCalls calls) {
    Outcome outcome;
    KyrConnection* connection = ConnectTo(path);
    KyrDBFTable* table = connection ? dynamic_cast<KyrDBFTable*>(connection->OpenTable("t")) : 0;
    if (!table) {
      ADD_FAILURE() << "the seed does not open in " << path;
      return outcome;
    }
    if (change.prepare) change.prepare(*connection, *table);
    sys::InjectFaults({.calls = calls, .nth = n, .error = EIO});
    try {
      outcome.done = change.run(*connection, *table);
    } catch (const std::exception& e) {
      ADD_FAILURE() << change.name << " threw out of the library at call " << n << ": " << e.what();
    }
    outcome.counted = sys::CountedCalls();
    sys::StopFaults();
    outcome.message = table->Status().GetMessage();
    connection->Close();
    return outcome;
  }

  // The change in a child process that is killed at the n-th counted file call.
  Outcome Kill(const Change& change, const std::string& path, std::uint64_t n,
               sys::SystemCalls calls) {
    Outcome outcome;
    const pid_t child = fork();
    if (child == 0) {
      KyrConnection* connection = ConnectTo(path);
      auto* table = connection ? dynamic_cast<KyrDBFTable*>(connection->OpenTable("t")) : nullptr;
      if (!table) _exit(2);
      if (change.prepare) change.prepare(*connection, *table);
      sys::InjectFaults({.calls = calls, .nth = n, .action = sys::FaultAction::Kill});
      _exit(change.run(*connection, *table) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(outcome.killed || (WIFEXITED(status) && WEXITSTATUS(status) < 2)) << path;
    return outcome;
  }

  // Runs the change for every n until it completes without reaching n, and judges each run.
  // Only calls of the kinds `calls` are counted and struck.
  void Check(const Change& change, bool kill, sys::SystemCalls calls = sys::kAllSystemCalls) {
    std::map<std::string, Records> before;
    {
      const std::string path = RunDir(change, kill, 0);
      before = Visible(Judge(runs_, {path})[path]);
    }
    ASSERT_EQ(before["t"].size(), 6u);
    const std::map<std::string, Records> after = change.after(before);
    std::vector<std::string> paths;
    std::vector<Outcome> outcomes;
    for (std::uint64_t n = 1; n < 2000; ++n) {
      const std::string path = RunDir(change, kill, n);
      const Outcome outcome = kill ? Kill(change, path, n, calls) : Fail(change, path, n, calls);
      paths.push_back(path);
      outcomes.push_back(outcome);
      if (kill ? !outcome.killed : outcome.counted < n) break;
    }
    ASSERT_TRUE(outcomes.back().done) << "the change fails without a fault";
    const std::map<std::string, Folder> judged = Judge(runs_, paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string& path = paths[i];
      const Outcome& outcome = outcomes[i];
      SCOPED_TRACE(testing::Message() << change.name << (kill ? ", killed" : ", failed")
                                      << " at call " << i + 1 << ": " << outcome.message);
      const Folder& folder = judged.at(path);
      const std::map<std::string, Records> now = Visible(folder);
      const bool isOld = now == before;
      const bool isNew = now == after;
      if (kill) {
        if (outcome.done) {
          EXPECT_TRUE(isNew);
        }
        if (!isOld && !isNew && change.mixesFields) {
          EXPECT_TRUE(FieldsOfEither(now, before, after)) << Describe(now);
        } else if (!isOld && !isNew) {
          // Only between the renames of a rebuild may the table's files be of two generations,
          // and then the old or the new table is whole under a scratch name.
          bool whole = false;
          for (const auto& [name, records] : folder.tables)
            whole |= IsScratch(name) && (records == before.at("t") || records == after.at("t"));
          EXPECT_TRUE(change.rebuilds && whole) << Describe(now);
        }
        continue;
      }
      if (outcome.done) {
        EXPECT_TRUE(isNew) << Describe(now);
      } else if (change.rebuilds) {
        EXPECT_TRUE(isOld || isNew) << Describe(now);
      } else {
        EXPECT_TRUE(isOld) << Describe(now);
      }
      if (!isOld && !isNew) continue;
      const std::string name = now.begin()->first;
      const std::vector<std::string> wrong =
          IndexesOutOfStep(ConnectTo(path), name, now.begin()->second);
      // An index may fall out of step only with a failure that names it.
      for (const std::string& index : wrong) {
        EXPECT_FALSE(outcome.done) << index << " is out of step after a reported success";
        EXPECT_NE(outcome.message.find(index), std::string::npos)
            << index << " is out of step, and the status does not say so";
      }
      // What reported success, or left all as it was, leaves a table that takes changes.
      if (wrong.empty() && (outcome.done || isOld)) {
        EXPECT_TRUE(AcceptsARow(path, name));
      }
    }
  }

  // Whether the table, opened anew, takes a row.
  bool AcceptsARow(const std::string& path, const std::string& name) {
    KyrConnection* connection = ConnectTo(path);
    auto* table = connection ? dynamic_cast<KyrDBFTable*>(connection->OpenTable(name)) : nullptr;
    if (!table) return false;
    std::vector<Cell> cells;
    const KyrColumns& columns = *table->GetStoredColumns();
    for (std::uint16_t c = 1; c < columns.Count(); ++c)
      cells.push_back(columns.at(c)->type == KyrDatabaseType::Decimal ? Cell::Num(1)
                                                                      : Cell::Str("z"));
    const bool taken = Edits::Insert(*table, cells);
    EXPECT_TRUE(taken) << table->Status().GetMessage();
    connection->Close();
    return taken;
  }

  // Whether the tables are those before or after, but for fields of one record that are
  // each as before or as after.
  static bool FieldsOfEither(const std::map<std::string, Records>& now,
                             const std::map<std::string, Records>& before,
                             const std::map<std::string, Records>& after) {
    const Records& records = now.count("t") ? now.at("t") : Records{};
    if (now.size() != 1 || records.size() != before.at("t").size()) return false;
    int mixed = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      const std::string& old = before.at("t")[r];
      const std::string& changed = after.at("t")[r];
      if (records[r] == old || records[r] == changed) continue;
      ++mixed;
      const std::vector<std::string> fields = Split(records[r]);
      const std::vector<std::string> a = Split(old), b = Split(changed);
      if (fields.size() != a.size() || a.size() != b.size()) return false;
      for (std::size_t f = 0; f < fields.size(); ++f)
        if (fields[f] != a[f] && fields[f] != b[f]) return false;
    }
    return mixed == 1;
  }

  void CheckNextChange(const Change& change, sys::SystemCalls calls);

  static std::string Describe(const std::map<std::string, Records>& tables) {
    std::string text;
    for (const auto& [name, records] : tables) {
      text += "\n" + name + ":";
      for (const std::string& r : records) text += "\n  " + r.substr(0, 40);
    }
    return text;
  }

  TempDir runs_;
  int runCount_ = 0;
};

TEST_F(DbaseFaultRuns, AFailedFileCallLeavesTheOldStateOrReportsTheNew) {
  for (const Change& change : Changes()) Check(change, false);
}

TEST_F(DbaseFaultRuns, AKilledProcessLeavesAWholeTable) {
  for (const Change& change : Changes()) Check(change, true);
}

// A statement over several rows that fails on a later row puts back the rows it changed: the
// table and memo files are byte for byte as before, and the indexes hold every live record,
// unless the status names the index that could not be written whole.
TEST_F(DbaseFaultRuns, AStatementThatFailsPutsBackEveryRowItChanged) {
  using enum sys::SystemCall;
  struct Statement {
    const char* sql;
    std::string note;  ///< the value of the one parameter, when there is one
  };
  const Statement statements[] = {
      // Memos written over their old blocks, one appended for a row that had none, keys moved.
      {"UPDATE t SET NAME = 'm', NOTE = ?", "tiny"},
      // Every memo appended.
      {"UPDATE t SET CODE = 'cz', NOTE = ? WHERE N > 1", std::string(1500, 'x')},
      {"UPDATE t SET N = 7, NOTE = NULL WHERE N > 1", {}},
      {"DELETE FROM t WHERE N > 1", {}},
  };
  const String outOfStep = KyrResId(KyrMessage::IndexOutOfStep);
  const String damaged = outOfStep.substr(outOfStep.find("%%d") + 3);
  for (const auto& [sql, note] : statements) {
    for (const sys::SystemCall call : {Write, Read, Stat, Truncate}) {
      for (std::uint64_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << sql << ": file call " << n << " of kind "
                                        << static_cast<int>(call) << " failed");
        const std::string path = runs_ / ("statement-" + std::to_string(++runCount_));
        ASSERT_TRUE(std::filesystem::create_directory(path));
        for (const auto& [file, bytes] : seed_) WriteFile(path + "/" + file, bytes);
        KyrConnection* connection = ConnectTo(path);
        ASSERT_NE(connection, nullptr);
        bool done = false;
        String message;
        KyrStatusCode code = KyrStatusCode::Success;
        std::int32_t rows = -1;
        std::uint64_t counted = 0;
        {
          HeldCursor cursor(connection->CreateCursor(1, 0));
          ASSERT_TRUE(cursor);
          ASSERT_TRUE(cursor->Prepare(sql, false)) << cursor->Status().GetMessage();
          if (!note.empty()) {
            XaqAny value;
            value.setString(StringToOUString(note, TextEncoding::System));
            AssignValue(*(*cursor->GetParameterRow())[1], value);
          }
          sys::InjectFaults({.calls = sys::SystemCalls{call}, .nth = n, .error = EIO});
          done = cursor->Open();
          counted = sys::CountedCalls();
          sys::StopFaults();
          code = cursor->Status().GetCode();
          message = cursor->Status().GetMessage();
          rows = cursor->Status().GetRowCount();
        }
        connection->Close();
        const bool sameTable = ReadFile(path + "/t.dbf") == seed_.at("t.dbf");
        if (done) {
          EXPECT_FALSE(sameTable) << "the statement reported success and changed nothing";
        } else {
          EXPECT_EQ(code, KyrStatusCode::Error);
          // Every row went back, also when an index that the failure named did not.
          EXPECT_EQ(rows, 0) << message;
          EXPECT_TRUE(sameTable) << message;
          EXPECT_TRUE(ReadFile(path + "/t.dbt") == seed_.at("t.dbt")) << message;
          const std::map<std::string, Records> now = Visible(Judge(runs_, {path})[path]);
          for (const std::string& index : IndexesOutOfStep(ConnectTo(path), "t", now.at("t"))) {
            EXPECT_NE(message.find(damaged), std::string::npos) << index << ": " << message;
            EXPECT_NE(message.find(index), std::string::npos) << index << ": " << message;
          }
        }
        if (counted < n) {
          EXPECT_TRUE(done) << "the statement fails without a fault: " << message;
          break;
        }
      }
    }
  }
}

// A statement killed part-way leaves its journal beside the table; the next opening puts every
// row back, byte for byte with the memos, and builds the indexes anew, also when it is killed
// itself at any of its calls and the opening after it has to begin again.
TEST_F(DbaseFaultRuns, AnOpeningPutsBackAStatementKilledPartWayEvenWhenKilledItself) {
  const auto runKilled = [&](const std::string& path, std::uint64_t n, const char* sql) {
    const pid_t child = fork();
    if (child == 0) {
      KyrConnection* connection = ConnectTo(path);
      if (!connection) _exit(2);
      HeldCursor cursor(connection->CreateCursor(1, 0));
      if (sql && !cursor->Prepare(sql, false)) _exit(2);
      if (sql && cursor->GetParameterRow() && cursor->GetParameterRow()->size() > 1) {
        // The memo's new value, short enough to be written over its old blocks.
        XaqAny value;
        value.setString(StringToOUString("tiny", TextEncoding::System));
        AssignValue(*(*cursor->GetParameterRow())[1], value);
      }
      sys::InjectFaults(
          {.calls = sys::kAllSystemCalls, .nth = n, .action = sys::FaultAction::Kill});
      _exit((sql ? cursor->Open() : connection->OpenTable("t") != nullptr) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) > 1) << path;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  };
  const auto copyOf = [&](const std::string& from) {
    const std::string path = runs_ / ("journal-" + std::to_string(++runCount_));
    EXPECT_TRUE(std::filesystem::create_directory(path));
    for (const auto& entry : std::filesystem::directory_iterator(from))
      WriteFile(path + "/" + entry.path().filename().string(), ReadFile(entry.path()));
    return path;
  };
  const std::string seed = runs_ / "journal-seed";
  ASSERT_TRUE(std::filesystem::create_directory(seed));
  for (const auto& [file, bytes] : seed_) WriteFile(seed + "/" + file, bytes);
  const Records before = Visible(Judge(runs_, {seed})[seed]).at("t");
  for (const char* sql : {"UPDATE t SET NAME = 'm', N = 3, NOTE = ?", "DELETE FROM t"}) {
    // The first and the last kill that leave some rows changed and others not: after the first
    // row, and after memos were written over their old blocks.
    std::vector<std::string> paths;
    bool killed = true;
    for (std::uint64_t n = 1; killed; ++n) {
      paths.push_back(copyOf(seed));
      killed = runKilled(paths.back(), n, sql);
    }
    const std::map<std::string, Folder> judged = Judge(runs_, paths);
    const Records after = Visible(judged.at(paths.back())).at("t");
    std::vector<std::string> mixes;
    for (const std::string& path : paths) {
      const Records now = Visible(judged.at(path)).at("t");
      if (now != before && now != after) mixes.push_back(path);
    }
    ASSERT_GE(mixes.size(), 2u) << sql;
    for (const std::string& mixed : {mixes.front(), mixes.back()}) {
      ASSERT_TRUE(std::filesystem::exists(mixed + "/t.jnl")) << sql;
      for (std::uint64_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << sql << ": opening killed at call " << n);
        const std::string path = copyOf(mixed);
        const bool cut = runKilled(path, n, nullptr);
        KyrConnection* connection = ConnectTo(path);
        ASSERT_NE(connection, nullptr);
        KyrTable* table = connection->OpenTable("t");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Success)
            << table->Status().GetMessage();
        connection->Close();
        EXPECT_EQ(ReadFile(path + "/t.dbf"), seed_.at("t.dbf"));
        EXPECT_EQ(ReadFile(path + "/t.dbt"), seed_.at("t.dbt"));
        EXPECT_FALSE(std::filesystem::exists(path + "/t.jnl"));
        EXPECT_EQ(IndexesOutOfStep(ConnectTo(path), "t", before), std::vector<std::string>{});
        if (!cut) break;
      }
    }
  }
}

// A journal is put back only onto the table it was kept for: once another program has added a
// row, the opening says that the journal was not applied, and the journal goes with the table
// when it is renamed or dropped.
TEST_F(DbaseFaultRuns, AJournalOfAnotherStateOfTheTableIsNotApplied) {
  const std::string path = runs_ / "journal-foreign";
  ASSERT_TRUE(std::filesystem::create_directory(path));
  for (const auto& [file, bytes] : seed_) WriteFile(path + "/" + file, bytes);
  const pid_t child = fork();
  if (child == 0) {
    KyrConnection* connection = ConnectTo(path);
    HeldCursor cursor(connection->CreateCursor(1, 0));
    if (!cursor->Prepare("UPDATE t SET CODE = 'k'", false)) _exit(2);
    // Past the journal's head and first entries, before the statement's end.
    sys::InjectFaults({.calls = sys::SystemCalls{sys::SystemCall::Write},
                       .nth = 6,
                       .action = sys::FaultAction::Kill});
    _exit(cursor->Open() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(std::filesystem::exists(path + "/t.jnl"));
  const std::string journal = ReadFile(path + "/t.jnl");
  OutputOf({"/usr/bin/python3", "-c",
            "import dbf; t = dbf.Table('" + path +
                "/t.dbf'); t.open(dbf.READ_WRITE); t.append(('other', 8.5, 'c9')); t.close()"});
  const Records written = Visible(Judge(runs_, {path})[path]).at("t");
  ASSERT_EQ(written.size(), 7u);
  ASSERT_EQ(written.back(), "other|8.5|c9|NULL");

  KyrConnection* connection = ConnectTo(path);
  ASSERT_NE(connection, nullptr);
  KyrTable* table = connection->OpenTable("t");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::SuccessWithInfo);
  EXPECT_NE(table->Status().GetMessage().find(path + "/t.jnl"), std::string::npos)
      << table->Status().GetMessage();
  EXPECT_EQ(Visible(Judge(runs_, {path})[path]).at("t"), written);
  EXPECT_EQ(ReadFile(path + "/t.jnl"), journal);
  EXPECT_EQ(connection->GetTableCount(), 1u);
  ASSERT_TRUE(table->Rename("u")) << table->Status().GetMessage();
  EXPECT_FALSE(std::filesystem::exists(path + "/t.jnl"));
  EXPECT_EQ(ReadFile(path + "/u.jnl"), journal);
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  EXPECT_FALSE(std::filesystem::exists(path + "/u.jnl"));
  connection->Close();
}

// A statement refused on its second row, by a unique index, puts the first row back; a file
// call that fails on that way back leaves the row (until the next opening puts it back) or a key
// changed, and the status then says so as well as why the statement failed, and names an index
// that no longer agrees with the table.
TEST_F(DbaseFaultRuns, AStatementThatCannotPutItsRowsBackSaysSo) {
  using enum sys::SystemCall;
  {
    KyrConnection* connection = Connect(";CHARSET=ANSI");
    KyrDBFTable* table = Create("u",
                                {{"ID", KyrDatabaseType::Decimal, 6, 0},
                                 {"NAME", KyrDatabaseType::VarChar, 6},
                                 {"NOTE", KyrDatabaseType::LongVarChar}},
                                connection);
    ASSERT_NE(table, nullptr);
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(Insert(*table, {Cell::Num(i), Cell::Str("r" + std::to_string(i)),
                                  Cell::Str(std::string(300, static_cast<char>('a' + i)))}));
    ASSERT_NE(CreateIndex(*table, "uid", "ID", true), nullptr);
    ASSERT_NE(CreateIndex(*table, "uname", "NAME"), nullptr);
    connection->Close();
  }
  const std::map<std::string, std::string> seed = dir.Snapshot();
  const String kept = KyrResId(KyrMessage::ChangesNotPutBack);
  const std::string keptText = kept.substr(0, kept.find(':'));
  Records before;
  std::size_t putBack = 0;
  std::size_t said = 0;
  std::size_t journalled = 0;
  for (const sys::SystemCall call : {Write, Read, Stat, Truncate}) {
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message()
                   << "file call " << n << " of kind " << static_cast<int>(call) << " failed");
      const std::string path = runs_ / ("refused-" + std::to_string(++runCount_));
      ASSERT_TRUE(std::filesystem::create_directory(path));
      for (const auto& [file, bytes] : seed) WriteFile(path + "/" + file, bytes);
      if (before.empty()) before = Judge(runs_, {path})[path].tables["u"];
      ASSERT_EQ(before.size(), 3u);
      KyrConnection* connection = ConnectTo(path);
      ASSERT_NE(connection, nullptr);
      KyrStatus status;
      std::uint64_t counted = 0;
      {
        HeldCursor cursor(connection->CreateCursor(1, 0));
        ASSERT_TRUE(cursor->Prepare("UPDATE u SET ID = 9, NAME = 'x', NOTE = ?", false));
        XaqAny value;
        value.setString(StringToOUString("tiny", TextEncoding::System));
        AssignValue(*(*cursor->GetParameterRow())[1], value);
        sys::InjectFaults({.calls = sys::SystemCalls{call}, .nth = n, .error = EIO});
        EXPECT_FALSE(cursor->Open());
        counted = sys::CountedCalls();
        sys::StopFaults();
        status = cursor->Status();
      }
      connection->Close();
      const std::string message = status.GetMessage();
      EXPECT_EQ(status.GetCode(), KyrStatusCode::Error);
      // Rows that did not go back stay in the journal, and the next opening puts them back and
      // builds the indexes anew; the indexes are judged against the table after that opening.
      if (std::filesystem::exists(path + "/u.jnl")) {
        ++journalled;
        EXPECT_NE(message.find(keptText), std::string::npos) << message;
        KyrConnection* reopened = ConnectTo(path);
        ASSERT_NE(reopened, nullptr);
        KyrTable* table = reopened->OpenTable("u");
        ASSERT_NE(table, nullptr) << message;
        EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Success)
            << table->Status().GetMessage();
        reopened->Close();
        EXPECT_FALSE(std::filesystem::exists(path + "/u.jnl")) << message;
        EXPECT_TRUE(ReadFile(path + "/u.dbf") == seed.at("u.dbf")) << message;
        EXPECT_TRUE(ReadFile(path + "/u.dbt") == seed.at("u.dbt")) << message;
      }
      const std::vector<std::string> wrong =
          IndexesOutOfStep(ConnectTo(path), "u", Judge(runs_, {path})[path].tables["u"]);
      if (message.find(keptText) == std::string::npos) {
        ++putBack;
        EXPECT_EQ(status.GetRowCount(), 0) << message;
        EXPECT_TRUE(ReadFile(path + "/u.dbf") == seed.at("u.dbf")) << message;
        EXPECT_TRUE(ReadFile(path + "/u.dbt") == seed.at("u.dbt")) << message;
        EXPECT_TRUE(wrong.empty()) << message;
      } else {
        ++said;
        // Why the statement failed, and every index that no longer agrees with its table.
        EXPECT_NE(message.find("in use"), std::string::npos) << message;
        for (const std::string& index : wrong)
          EXPECT_NE(message.find(index), std::string::npos) << index << ": " << message;
      }
      if (counted < n) break;
    }
  }
  EXPECT_GT(said, 0u);
  EXPECT_GT(putBack, 0u);
  EXPECT_GT(journalled, 0u);
}

// What the runs above found, each where it showed.
TEST_F(DbaseFaultRuns, Findings) {
  using enum sys::SystemCall;
  struct Case {
    const char* finding;
    const char* change;
    sys::SystemCalls calls;
    bool kill;
  };
  for (const Case& c : {
           Case{"a memo mark without the file's size cut the memo file to nothing", "insert", Stat,
                false},
           Case{"a memo written in place without the file's size threw out of the library",
                "update writing the memo in place", Stat, false},
           Case{"an index page write without the file's size cut the index", "delete", Stat, false},
           Case{"a key moved in two writes lost the key when the second failed",
                "update moving the memo and a key", Write, false},
           Case{"an index written in part did not say so", "update moving the memo and a key",
                Write, false},
           Case{"a failed delete left the record marked and the keys in the index", "delete", Write,
                false},
           Case{"a rename left the memo file behind when its test failed", "rename", Stat, false},
           Case{"a rename killed half-way parted the table from its memo file", "rename",
                sys::SystemCalls{Rename, Link}, true},
           Case{"a pack killed half-way left no table file, and the old table file and memo "
                "file under unrelated names",
                "pack", sys::SystemCalls{Rename, Link}, true},
           Case{"an alter killed half-way did the same", "alter", sys::SystemCalls{Rename, Link},
                true},
           Case{"an alter that could not delete the file of a dropped index left a table that "
                "refused every change",
                "alter dropping an indexed column", Unlink, false},
       }) {
    SCOPED_TRACE(c.finding);
    for (const Change& change : Changes())
      if (std::string(change.name) == c.change) Check(change, c.kill, c.calls);
  }
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

// A failure passes: the next change of the same table object succeeds, unless the status said
// that an index must be built again. Only calls of the kinds `calls` are struck.
void DbaseFaultRuns::CheckNextChange(const Change& change, sys::SystemCalls calls) {
  {
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << change.name << ", failed at call " << n);
      const std::string path = RunDir(change, false, n);
      KyrConnection* connection = ConnectTo(path);
      auto* table = dynamic_cast<KyrDBFTable*>(connection->OpenTable("t"));
      ASSERT_NE(table, nullptr);
      if (change.prepare) change.prepare(*connection, *table);
      sys::InjectFaults({.calls = calls, .nth = n, .error = EIO});
      change.run(*connection, *table);
      const std::uint64_t counted = sys::CountedCalls();
      sys::StopFaults();
      const String outOfStep = KyrResId(KyrMessage::IndexOutOfStep);
      const String tail = outOfStep.substr(outOfStep.find("%%d") + 3);
      // A pack that failed in reopening the new files leaves the table to be opened again; one
      // that could not reopen the memo file says so (11) and goes on without memos.
      const KyrStatus& status = table->Status();
      if (status.GetMessage().find(tail) == std::string::npos && table->IsFileOpen() &&
          status.GetCode() != KyrStatusCode::SuccessWithInfo) {
        EXPECT_TRUE(Edits::Insert(
            *table, {Cell::Str("after"), Cell::Num(1), Cell::Str("ca"), Cell::Str("memo after")}))
            << table->Status().GetMessage() << ", after: " << status.GetMessage();
      }
      connection->Close();
      if (counted < n) break;
    }
  }
}

TEST_F(DbaseFaultRuns, AFailedCallDoesNotStopTheNextChange) {
  for (const Change& change : Changes()) {
    // These leave the table object to be opened again.
    const std::string name = change.name;
    if (name.rfind("alter", 0) == 0 || name == "rename") continue;
    CheckNextChange(change, sys::kAllSystemCalls);
  }
}

// What that found, each where it showed.
TEST_F(DbaseFaultRuns, FindingsOfTheNextChange) {
  using enum sys::SystemCall;
  struct Case {
    const char* finding;
    const char* change;
    sys::SystemCalls calls;
  };
  for (const Case& c : {
           Case{"a memo read, or a reopening, that could not learn a file's size left that file "
                "failed for every later change",
                "pack", Stat},
           Case{"an index that could not be opened after it was built failed its creation and "
                "every later change",
                "create index", sys::SystemCalls{Open, Lock}},
       }) {
    SCOPED_TRACE(c.finding);
    for (const Change& change : Changes())
      if (std::string(change.name) == c.change) CheckNextChange(change, c.calls);
  }
}

}  // namespace
}  // namespace kyr::test
