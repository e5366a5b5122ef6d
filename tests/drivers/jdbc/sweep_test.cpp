// The JDBC sweep: every operation of the JDBC driver runs with the n-th Java call that it makes
// through the JNI throwing a java.sql.SQLException in place of running (with the lost-connection
// SQLSTATE on a result set), for every n the operation reaches, on H2 and on PostgreSQL. H2's own
// driver, in a program of its own, and psql judge what is left: the state before or the state
// after, a failure with an error status and the exception's diagnostic, a success that did all
// its work, and no Java exception left behind.
//
// The suite runs a sample (a few n for each operation, evenly spaced from a fixed seed);
// KYR_SWEEP=full runs every n, within KYR_SWEEP_SECONDS when that is set; KYR_SWEEP_ONLY sweeps
// only the operations whose names hold its text, KYR_SWEEP_METHOD strikes only the calls of the
// methods whose printed form holds its text, and KYR_SWEEP_SHARD=k/n sweeps the k-th of n shares
// of the operations, so that n processes share a full sweep.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "jdbc_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/index.h"
#include "kyr/engine/table.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/java/java_faults.h"
#include "kyr/platform/java/java_vm.h"
#include "kyr/platform/text/encoding.h"
#include "support/run.h"

namespace kyr::test {
namespace {

std::string Need(const char* name) {
  const char* value = getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set: run under with-servers");
  return value;
}

/// One run of an operation: what it opened, what it read, and the status it answered with.
struct Trial {
  KyrEnvironment* environment = nullptr;
  std::string connect;
  /// The catalog's spelling of a bare name.
  std::function<std::string(const std::string&)> name;
  KyrConnection* connection = nullptr;
  KyrTable* table = nullptr;
  std::string result;
  KyrStatusCode code = KyrStatusCode::Success;
  std::string message;

  bool Answer(bool done, const KyrStatus& status) {
    code = status.GetCode();
    message = status.GetMessage() + " " + status.GetContext();
    return done;
  }
  bool Connect() {
    connection = environment->OpenConnection(connect);
    return connection ? Answer(true, connection->Status()) : Answer(false, environment->Status());
  }
  bool OpenTable() {
    table = connection->OpenTable(name("t"));
    return Answer(table != nullptr, connection->Status());
  }
  bool ConnectAndOpen() { return Connect() && OpenTable(); }
};

std::string RowText(const KyrCursor& cursor) {
  std::string line;
  const ODbRow& row = *cursor.GetCurrentRow();
  for (std::size_t i = 1; i < row.size(); ++i) line += (i > 1 ? "|" : "") + TextOf(row.getValue(i));
  return line + "\n";
}

constexpr const char* kRows = "SELECT ID, NAME, N FROM t ORDER BY ID";
constexpr std::uint16_t kTranslate = 0x08;

/// Reads a cursor's rows forwards from where it stands; true when it reached their end
/// without an error.
bool ReadOn(Trial& s, KyrCursor& cursor) {
  if (cursor.Status().IsError()) return s.Answer(false, cursor.Status());
  while (!cursor.IsEOF()) {
    s.result += RowText(cursor);
    if (!cursor.Move(KyrCursorPosition::Next, 1) &&
        cursor.Status().GetCode() != KyrStatusCode::NoData)
      return s.Answer(false, cursor.Status());
  }
  return s.Answer(cursor.Status().GetCode() == KyrStatusCode::NoData || cursor.Status().IsSuccess(),
                  cursor.Status());
}

KyrCursor* OpenStatement(Trial& s, const std::string& sql, std::uint16_t options = 0) {
  KyrCursor* cursor = s.connection->CreateCursor(1, options);
  if (!cursor) {
    s.Answer(false, s.connection->Status());
    return nullptr;
  }
  cursor->AddRef();
  if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep) || cursor->Status().IsError()) {
    s.Answer(false, cursor->Status());
    cursor->ReleaseRef();
    return nullptr;
  }
  return cursor;
}

/// A cursor of the statement that reads every row, standing on the row of ID `id`.
bool OnRow(Trial& s, KyrCursor& cursor, double id) {
  for (bool on = !cursor.IsEOF(); on; on = cursor.Move(KyrCursorPosition::Next, 1)) {
    const XaqAny value = cursor.GetCurrentRow()->getValue(1);
    if (value.hasValue() && ODbVariant(value).toDouble() == id) return true;
  }
  return s.Answer(false, cursor.Status());
}

void Set(KyrCursor& cursor, std::size_t place, const XaqAny& value) {
  (*cursor.GetCurrentRow())[place]->set(value.get(), value.getReflection());
}

XaqAny Number(std::int64_t number) {
  XaqAny value;
  value.setINT64(number);
  return value;
}

XaqAny Text(const char* text) {
  XaqAny value;
  value.setString(StringToOUString(text, TextEncoding::System));
  return value;
}

/// Runs `edit` on a translated cursor of the table's rows and answers for it.
bool EditThroughCursor(Trial& s, const std::function<bool(KyrCursor&)>& edit) {
  KyrCursor* cursor = OpenStatement(s, kRows, kTranslate);
  if (!cursor) return false;
  const bool done = edit(*cursor);
  s.Answer(done, cursor->Status());
  cursor->ReleaseRef();
  return done;
}

/// One operation: what it needs readied, outside the counted calls, and what it does.
struct Operation {
  const char* name;
  std::function<bool(Trial&)> prepare;
  std::function<bool(Trial&)> run;
  /// Whether it changes what the judges see.
  bool changes = false;
  /// What the full sweep still finds in it: the behaviour that is missing. The sample leaves
  /// it out until that is mended.
  const char* gap = nullptr;
};

bool Prepared(Trial& s) { return s.Connect(); }
bool PreparedTable(Trial& s) { return s.ConnectAndOpen(); }

std::vector<Operation> Operations() {
  return {
      {"connect", {}, [](Trial& s) { return s.Connect(); }},
      {"list the tables", Prepared,
       [](Trial& s) {
         const std::uint16_t count = s.connection->GetTableCount();
         for (std::uint16_t i = 0; i < count; ++i) s.result += s.connection->GetTableName(i) + ";";
         return s.Answer(!s.connection->Status().IsError(), s.connection->Status());
       }},
      {"open a table", Prepared,
       [](Trial& s) {
         if (!s.OpenTable()) return false;
         const KyrColumns& columns = *s.table->GetColumns();
         for (std::uint16_t c = 1; c < columns.Count(); ++c) s.result += columns.at(c)->name + ";";
         const std::uint16_t indexes = s.table->GetIndexCount();
         s.result += std::to_string(indexes) + " indexes";
         return s.Answer(!s.table->Status().IsError(), s.table->Status());
       }},
      {"read a table", PreparedTable,
       [](Trial& s) {
         KyrCursor* cursor = s.table->OpenCursor(1, 0);
         if (!cursor) return s.Answer(false, s.table->Status());
         CursorHold hold(cursor);
         return ReadOn(s, *cursor);
       }},
      {"read a statement", Prepared,
       [](Trial& s) {
         KyrCursor* cursor = OpenStatement(s, kRows);
         if (!cursor) return false;
         const bool done = ReadOn(s, *cursor);
         cursor->ReleaseRef();
         return done;
       }},
      {"scroll", Prepared,
       [](Trial& s) {
         KyrCursor* cursor = OpenStatement(s, kRows);
         if (!cursor) return false;
         bool done = true;
         s.result += RowText(*cursor);
         const std::pair<KyrCursorPosition, std::int32_t> moves[] = {
             {KyrCursorPosition::Last, 0},     {KyrCursorPosition::Prior, 1},
             {KyrCursorPosition::Absolute, 3}, {KyrCursorPosition::First, 0},
             {KyrCursorPosition::Relative, 2}, {KyrCursorPosition::Next, 1}};
         for (const auto& [position, offset] : moves) {
           if (!cursor->Move(position, offset)) {
             done = false;
             break;
           }
           s.result += RowText(*cursor);
         }
         s.Answer(done, cursor->Status());
         cursor->ReleaseRef();
         return done;
       }},
      {"insert through a cursor", Prepared,
       [](Trial& s) {
         return EditThroughCursor(s, [](KyrCursor& cursor) {
           if (!cursor.AppendRow()) return false;
           Set(cursor, 1, Number(6));
           Set(cursor, 2, Text("f"));
           Set(cursor, 3, Number(60));
           return cursor.UpdateRow();
         });
       },
       true},
      {"update through a cursor", Prepared,
       [](Trial& s) {
         return EditThroughCursor(s, [&s](KyrCursor& cursor) {
           if (!OnRow(s, cursor, 2) || !cursor.EditRow()) return false;
           Set(cursor, 2, Text("edited"));
           return cursor.UpdateRow();
         });
       },
       true},
      {"delete through a cursor", Prepared,
       [](Trial& s) {
         return EditThroughCursor(
             s, [&s](KyrCursor& cursor) { return OnRow(s, cursor, 3) && cursor.DeleteRow(); });
       },
       true},
      {"execute a statement", Prepared,
       [](Trial& s) {
         return s.Answer(s.connection->ExecuteSQL("UPDATE t SET N = N + 1 WHERE ID > 2"),
                         s.connection->Status());
       },
       true},
      {"commit a transaction", Prepared,
       [](Trial& s) {
         KyrConnection& c = *s.connection;
         const bool done = c.BeginTrans() &&
                           c.ExecuteSQL("INSERT INTO t (ID, NAME, N) VALUES (7, 'g', 70)") &&
                           c.CommitTrans();
         return s.Answer(done, c.Status());
       },
       true},
      {"roll back a transaction", Prepared,
       [](Trial& s) {
         KyrConnection& c = *s.connection;
         const bool done =
             c.BeginTrans() && c.ExecuteSQL("DELETE FROM t WHERE ID = 1") && c.RollbackTrans();
         return s.Answer(done, c.Status());
       }},
      {"create a table", Prepared,
       [](Trial& s) {
         KyrTable* table = s.connection->CreateTable("extra");
         if (!table) return s.Answer(false, s.connection->Status());
         table->GetColumns()->Append(ODbRef<KyrColumn>(s.connection->CreateColumn(
             "A", KyrDatabaseType::VarChar, 10, 0, ColumnFlags{ColumnFlag::Nullable})));
         return s.Answer(table->Update(), table->Status());
       },
       true},
      {"alter a table", PreparedTable,
       [](Trial& s) {
         ODbRef<KyrColumn> added(s.connection->CreateColumn("B", KyrDatabaseType::Decimal, 6, 2,
                                                            ColumnFlags{ColumnFlag::Nullable}));
         added->position = s.table->GetColumns()->Count();
         s.table->GetColumns()->Append(added);
         return s.Answer(s.table->Update(), s.table->Status());
       },
       true},
      {"drop a table", PreparedTable,
       [](Trial& s) {
         // A dropped table is gone with its status.
         return s.table->Drop() ? s.Answer(true, s.connection->Status())
                                : s.Answer(false, s.table->Status());
       },
       true},
      {"create an index", PreparedTable,
       [](Trial& s) {
         KyrIndex* index = s.table->CreateIndex("tn");
         KyrColumn* key = index ? s.table->GetColumns()->Find(s.name("n")) : nullptr;
         if (!key) return s.Answer(false, s.table->Status());
         index->GetColumns()->Append(ODbRef<KyrColumn>(key->Clone()));
         return s.Answer(index->Update(), index->Status());
       },
       true},
      {"drop an index", PreparedTable,
       [](Trial& s) {
         KyrIndex* index = s.table->OpenIndex(s.name("tname"));
         if (!index) return s.Answer(false, s.table->Status());
         // A dropped index is gone with its status.
         return index->Drop() ? s.Answer(true, s.table->Status())
                              : s.Answer(false, index->Status());
       },
       true},
  };
}

constexpr const char* kSeed =
    "CREATE TABLE t (ID INT PRIMARY KEY, NAME VARCHAR(20), N INT);"
    "INSERT INTO t VALUES (1, 'a', 10), (2, 'b', 20), (3, 'c', 30), (4, 'd', 40), (5, 'e', 50);"
    "CREATE INDEX tname ON t (NAME);";

/// A database that the sweep seeds afresh for each run, and the judge of what a run left.
class Source {
 public:
  virtual ~Source() = default;
  virtual const char* Name() const = 0;
  /// Seeds the database of a run and gives its connect string.
  virtual std::string Seed(int run) = 0;
  /// Called when a run has ended, before the next is seeded.
  virtual void Ended(int) {}
  /// What the judge sees of the databases of the ended runs, in their order.
  virtual std::vector<std::string> States(const std::vector<int>& runs) = 0;
  virtual std::string Spelling(const std::string& bare) const = 0;
};

/// H2, embedded, a copy of one seeded database for each run, read by H2's own driver.
class H2Peer : public Source {
 public:
  explicit H2Peer(const TempDir& dir) : dir_(dir) {
    const std::string script = dir_ / "seed.sql";
    WriteFile(script, kSeed);
    OutputOf({"java", "-cp", KYR_TEST_H2_JAR, "org.h2.tools.RunScript", "-url", Url("seed"),
              "-user", "sa", "-script", script});
  }
  const char* Name() const override { return "H2"; }
  std::string Seed(int run) override {
    std::filesystem::copy_file(dir_ / "seed.mv.db", dir_ / ("r" + std::to_string(run) + ".mv.db"),
                               std::filesystem::copy_options::overwrite_existing);
    return "TYP=JDBC;JDBCDRV=org.h2.Driver;URL=\"" + Url("r" + std::to_string(run)) +
           "\";UID=sa;PWD=";
  }
  std::vector<std::string> States(const std::vector<int>& runs) override {
    std::vector<std::string> command{"java", "-XX:TieredStopAtLevel=1", "-cp", KYR_TEST_CLASSPATH,
                                     "kyrtest.Dump"};
    for (int run : runs) command.push_back(Url("r" + std::to_string(run)));
    std::istringstream lines(OutputOf(command));
    std::vector<std::string> states;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("== ", 0) == 0)
        states.emplace_back();
      else if (!states.empty())
        states.back() += line + "\n";
    }
    for (int run : runs) std::filesystem::remove(dir_ / ("r" + std::to_string(run) + ".mv.db"));
    return states;
  }
  std::string Spelling(const std::string& bare) const override {
    std::string upper = bare;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }

 private:
  std::string Url(const std::string& name) const { return "jdbc:h2:" + (dir_ / name); }
  const TempDir& dir_;
};

/// PostgreSQL on the private server, through its JDBC driver: a database of the sweep's own
/// whose user's schema is made afresh for each run, read by psql, which also counts the
/// sessions that the run left open.
class PostgresPeer : public Source {
 public:
  explicit PostgresPeer(const TempDir& dir) : user_(Need("KYR_TEST_PG_USER")) {
    const std::string path = dir.Path();
    database_ = "kyr_sweep_";
    for (char c : path.substr(path.find_last_of('/') + 1))
      database_ +=
          std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    Psql("postgres", "CREATE DATABASE " + database_ + " ENCODING 'UTF8' TEMPLATE template0");
  }
  const char* Name() const override { return "PostgreSQL"; }
  std::string Seed(int) override {
    Psql(database_, "DROP SCHEMA IF EXISTS " + user_ + " CASCADE; CREATE SCHEMA " + user_ +
                        "; SET search_path = " + user_ + "; " + kSeed);
    return "TYP=JDBC;JDBCDRV=org.postgresql.Driver;URL=\"jdbc:postgresql://" +
           Need("KYR_TEST_PG_HOST") + ":" + Need("KYR_TEST_PG_PORT") + "/" + database_ +
           "?stringtype=unspecified\";UID=" + user_ + ";PWD=";
  }
  // The runs share the database, so each is judged as it ends.
  void Ended(int run) override { states_[run] = State(); }
  std::vector<std::string> States(const std::vector<int>& runs) override {
    std::vector<std::string> states;
    for (int run : runs) {
      auto state = states_.find(run);
      states.push_back(state == states_.end() ? "(not judged)" : state->second);
      if (state != states_.end()) states_.erase(state);
    }
    return states;
  }
  std::string State() {
    return Psql(database_,
                "SELECT 'table ' || table_name, query_to_xml(format('SELECT * FROM %I.%I ORDER BY "
                "1', table_schema, table_name), false, false, '') FROM information_schema.tables "
                "WHERE table_schema = '" +
                    user_ +
                    "' ORDER BY 1; SELECT 'column ' || table_name || '.' || column_name || ' ' || "
                    "data_type || coalesce(' ' || numeric_precision, '') FROM "
                    "information_schema.columns WHERE table_schema = '" +
                    user_ +
                    "' ORDER BY table_name, ordinal_position; SELECT 'index ' || indexdef FROM "
                    "pg_indexes WHERE schemaname = '" +
                    user_ +
                    "' ORDER BY 1; SELECT 'sessions ' || count(*) FROM pg_stat_activity WHERE "
                    "datname = current_database() AND pid <> pg_backend_pid();");
  }
  std::string Spelling(const std::string& bare) const override { return bare; }

 private:
  static std::string Psql(const std::string& database, const std::string& sql) {
    return OutputOf({"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", database}, sql);
  }
  std::string user_;
  std::string database_;
  std::map<int, std::string> states_;
};

/// What the sweep runs: every n, or a few of them evenly spaced from a fixed seed; and until when.
struct Plan {
  bool full = false;
  /// The faults of each operation in the sample.
  std::uint64_t samples = 2;
  std::uint64_t seed = 29;
  /// Only calls of the methods whose printed form holds this text.
  const char* method = nullptr;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  /// This process sweeps the operations (of both databases, counted together) whose place
  /// leaves `shard` when divided by `shards`, so that processes may share a sweep.
  std::size_t shard = 0;
  std::size_t shards = 1;
};

Plan PlanFromEnvironment() {
  Plan plan;
  const char* mode = getenv("KYR_SWEEP");
  plan.full = mode && std::string(mode) == "full";
  plan.method = getenv("KYR_SWEEP_METHOD");
  if (const char* shard = getenv("KYR_SWEEP_SHARD")) {
    // "k/n": the k-th of n shares, from 0.
    std::istringstream text(shard);
    char slash = 0;
    if (!(text >> plan.shard >> slash >> plan.shards) || slash != '/' || plan.shards == 0 ||
        plan.shard >= plan.shards)
      throw std::runtime_error("KYR_SWEEP_SHARD is not k/n");
  }
  if (const char* seconds = getenv("KYR_SWEEP_SECONDS"))
    plan.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
  return plan;
}

/// What one run answered.
struct Outcome {
  bool done = false;
  KyrStatusCode code = KyrStatusCode::Success;
  std::string message;
  std::string result;
  std::uint64_t counted = 0;
  bool struck = false;
  std::string call;
  /// A Java exception that the operation left in the thread's slot or pending.
  bool leftException = false;
};

class JdbcSweep : public H2Test {
 protected:
  Outcome RunOnce(Source& peer, const Operation& op, const sys::JavaFaultPlan& fault) {
    Trial s;
    s.environment = environment_.get();
    s.connect = peer.Seed(++runCount_);
    s.name = [&peer](const std::string& bare) { return peer.Spelling(bare); };
    Outcome outcome;
    if (op.prepare && !op.prepare(s)) {
      outcome.message = "(not readied) " + s.message;
      CloseAll();
      peer.Ended(runCount_);
      return outcome;
    }
    {
      sys::ScopedJavaFaults faults(fault);
      outcome.done = op.run(s);
      outcome.counted = sys::CountedJavaCalls();
      outcome.struck = sys::JavaFaultStruck();
      outcome.call = sys::StruckJavaCall();
    }
    outcome.code = s.code;
    outcome.message = s.message;
    outcome.result = s.result;
    PmvThreadAttach attach;
    outcome.leftException =
        WqWrapper::IsJavaErrorOccured() || attach.GetEnvironment()->ExceptionCheck();
    WqWrapper::CatchException(attach.GetEnvironment());
    WqWrapper::ClearException(attach.GetEnvironment());
    CloseAll();
    peer.Ended(runCount_);
    return outcome;
  }

  void CloseAll() {
    for (KyrConnection* connection : environment_->GetConnections()) connection->Close();
  }

  void Report(const Source& peer, const Operation& op, std::uint64_t n, const std::string& what,
              const Outcome& outcome) {
    Finding& finding = findings_[std::string(peer.Name()) + " | " + op.name + " | " + what];
    if (finding.runs++ == 0) {
      finding.first = n;
      finding.message = outcome.message;
      finding.call = outcome.call;
    }
  }

  struct Pending {
    const Operation* op = nullptr;
    int before = 0;
    int after = 0;
    Outcome clean;
    std::vector<std::pair<std::uint64_t, Outcome>> outcomes;
    std::vector<int> runs;
  };

  /// Sweeps the operation with the faults that `plan` gives for the number of calls it makes.
  using FaultsOf = std::function<std::vector<sys::JavaFaultPlan>(std::uint64_t calls)>;

  void Sweep(Source& peer, const Operation& op, const Plan& plan) {
    const std::uint64_t seed =
        std::hash<std::string>{}(std::string(peer.Name()) + op.name) ^ plan.seed;
    Sweep(peer, op, plan.method, [&](std::uint64_t calls) {
      const std::uint64_t step = plan.full ? 1 : std::max<std::uint64_t>(1, calls / plan.samples);
      std::vector<sys::JavaFaultPlan> faults;
      for (std::uint64_t n = 1 + seed % step; n <= calls; n += step)
        faults.push_back({.nth = n, .method = plan.method});
      return faults;
    });
  }

  /// `method` is the text of the methods whose calls are counted, or null for all.
  void Sweep(Source& peer, const Operation& op, const char* method, const FaultsOf& faultsOf) {
    Pending pending;
    pending.op = &op;
    pending.before = ++runCount_;
    peer.Seed(pending.before);
    peer.Ended(pending.before);
    pending.clean = RunOnce(peer, op, {.method = method});
    pending.after = runCount_;
    if (pending.clean.done)
      for (const sys::JavaFaultPlan& fault : faultsOf(pending.clean.counted)) {
        pending.outcomes.emplace_back(fault.nth, RunOnce(peer, op, fault));
        pending.runs.push_back(runCount_);
      }
    pending_.push_back(std::move(pending));
  }

  /// Judges the runs of the operations swept on `peer`, with one look of its judge at them all.
  void Judge(Source& peer) {
    std::vector<int> runs;
    for (const Pending& pending : pending_) {
      runs.push_back(pending.before);
      runs.push_back(pending.after);
      runs.insert(runs.end(), pending.runs.begin(), pending.runs.end());
    }
    const std::vector<std::string> states = peer.States(runs);
    ASSERT_EQ(states.size(), runs.size()) << peer.Name() << " judged other runs";
    auto state = states.begin();
    for (const Pending& pending : pending_) {
      const std::string& before = *state++;
      const std::string& after = *state++;
      Judge(peer, pending, before, after, state);
      state += static_cast<std::ptrdiff_t>(pending.runs.size());
    }
    pending_.clear();
  }

  void Judge(Source& peer, const Pending& pending, const std::string& before,
             const std::string& after, std::vector<std::string>::const_iterator states) {
    const Operation& op = *pending.op;
    const Outcome& clean = pending.clean;
    SCOPED_TRACE(std::string(peer.Name()) + ": " + op.name);
    ASSERT_TRUE(clean.done) << " fails without a fault: " << clean.message;
    ASSERT_FALSE(clean.leftException);
    ASSERT_EQ(before != after, op.changes) << after;
    ++swept_;
    calls_ += clean.counted;
    for (std::size_t i = 0; i < pending.outcomes.size(); ++i) {
      const auto& [n, outcome] = pending.outcomes[i];
      const std::string& now = states[static_cast<std::ptrdiff_t>(i)];
      ++faults_;
      const auto report = [&](const std::string& what) { Report(peer, op, n, what, outcome); };
      if (outcome.message.rfind("(not readied)", 0) == 0) {
        report("could not be readied without a fault");
        continue;
      }
      if (!outcome.struck) report("the struck call was not reached");
      if (outcome.leftException) report("left a Java exception behind");
      if (outcome.done) {
        if (outcome.result != clean.result) report("reported success without all its result");
        if (now != after) report("reported success without the state after");
        continue;
      }
      if (outcome.code == KyrStatusCode::NoData)
        report("answered a failed call as the end of the rows");
      else if (outcome.code == KyrStatusCode::Success ||
               outcome.code == KyrStatusCode::SuccessWithInfo)
        report("reported failure with a success status");
      if (outcome.message.find("fault injected") == std::string::npos)
        report("reported failure without the exception's diagnostic");
      // A call that fails after the server made the change cannot take it back: the failure
      // may leave the state after, as a lost server does.
      if (now != before && now != after)
        report("a failure left neither the state before nor the state after");
    }
  }

  struct Finding {
    std::uint64_t runs = 0;
    std::uint64_t first = 0;
    std::string message;
    std::string call;
  };

  void SweepAll(const Plan& plan, const char* only = getenv("KYR_SWEEP_ONLY")) {
    const auto started = std::chrono::steady_clock::now();
    std::size_t skipped = 0;
    H2Peer h2(dir_);
    PostgresPeer postgres(dir_);
    std::size_t place = 0;
    for (Source* peer : std::initializer_list<Source*>{&h2, &postgres}) {
      for (const Operation& op : operations_) {
        if (place++ % plan.shards != plan.shard) continue;
        if (only && std::string(op.name).find(only) == std::string::npos) continue;
        if (op.gap && !plan.full) continue;
        if (plan.deadline && std::chrono::steady_clock::now() > *plan.deadline) {
          ++skipped;
          continue;
        }
        Sweep(*peer, op, plan);
      }
      Judge(*peer);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << (plan.full ? "full sweep"
                            : "sample (" + std::to_string(plan.samples) + " calls an operation)")
              << ": " << swept_ << " operations swept, " << faults_ << " faults injected, "
              << findings_.size() << " findings, " << seconds << " s; the operations make "
              << calls_ << " Java calls\n";
    if (skipped) std::cout << skipped << " operations not swept: out of time\n";
    for (const auto& [key, finding] : findings_) {
      std::cout << "finding: " << key << " (" << finding.runs << " runs, first at call "
                << finding.first << ", " << finding.call << "): " << finding.message << "\n";
      ADD_FAILURE() << key << ", first at call " << finding.first << ": " << finding.message;
    }
  }

  int runCount_ = 0;
  std::size_t swept_ = 0;
  /// The Java calls of the operations swept, each a fault of the full sweep.
  std::uint64_t calls_ = 0;
  std::uint64_t faults_ = 0;
  std::map<std::string, Finding> findings_;
  std::vector<Pending> pending_;
  const std::vector<Operation> operations_ = Operations();
};

TEST_F(JdbcSweep, EveryFailedJavaCallLeavesTheStateBeforeOrAfterAndSaysSo) {
  SweepAll(PlanFromEnvironment());
}

// What the sweep found, each at the first call of the method where it showed, on both databases.
TEST_F(JdbcSweep, Findings) {
  struct Case {
    const char* finding;
    const char* operation;
    const char* method;
    std::uint64_t nth = 1;
  };
  H2Peer h2(dir_);
  PostgresPeer postgres(dir_);
  for (const Case& c : {
           Case{"a table list whose result could not be described was answered in part, as a "
                "success",
                "list the tables", "ResultSetMetaData.isSearchable"},
           Case{"a result set whose description could not be had said the driver did not "
                "support the operation",
                "open a table", "ResultSet.getMetaData"},
           Case{"a transaction whose support could not be asked began in auto-commit, so that "
                "its rollback answered true and undid nothing",
                "roll back a transaction", "DatabaseMetaData.supportsTransactions"},
           Case{"a cursor whose table could not be described for writing refused its edits as "
                "out of order, without the driver's diagnostic",
                "update through a cursor", "DatabaseMetaData.getColumns"},
           Case{"the same for an insert", "insert through a cursor", "DatabaseMetaData.getColumns"},
           Case{"the same for a delete", "delete through a cursor", "DatabaseMetaData.getColumns"},
       }) {
    SCOPED_TRACE(c.finding);
    for (Source* peer : std::initializer_list<Source*>{&h2, &postgres}) {
      for (const Operation& op : operations_)
        if (std::string(op.name) == c.operation)
          Sweep(*peer, op, c.method, [&](std::uint64_t) {
            return std::vector<sys::JavaFaultPlan>{{.nth = c.nth, .method = c.method}};
          });
      Judge(*peer);
    }
  }
  for (const auto& [key, finding] : findings_)
    ADD_FAILURE() << key << ", first at call " << finding.first << ", " << finding.call << ": "
                  << finding.message;
}

}  // namespace
}  // namespace kyr::test
