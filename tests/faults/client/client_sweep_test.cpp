// The client sweep: every operation of the conformance suite on the server drivers runs with the
// n-th call of the client library failing, for every call it makes, and every fetch also with
// the connection lost there. The server's own program (psql, sqlite3) judges what is left: the
// state before or the state after, a failure that says so, and a success that did all its work.
//
// The suite runs a sample (every k-th call from an offset of a fixed seed); KYR_SWEEP=full runs
// everything, within KYR_SWEEP_SECONDS when that is set; KYR_SWEEP_ONLY sweeps only the
// operations or drivers whose names hold its text, and KYR_SWEEP_DETAIL prints with each
// finding what the server held, against the states before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "conformance/claims.h"
#include "faults/client/client_faults.h"
#include "kyr/cursor/cursor.h"
#include "kyr/drivers/cli/connection.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/index.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/encoding.h"
#include "kyr/platform/thread/ref_counted.h"
#include "support/run.h"

namespace kyr::test {
namespace {

const std::vector<PersonRow> kSeedRows = {
    {1, "plain"}, {2, std::nullopt}, {3, "three"}, {4, "four"}, {5, "five"}};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

/// The value of a key of a connect string ("KEY=value;").
std::string Option(const std::string& connect, const std::string& key) {
  const std::size_t at = (";" + connect).find(";" + key + "=");
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size() + 1;
  return connect.substr(from, connect.find(';', from) - from);
}

std::string ValueText(const XaqAny& any) {
  if (!any.hasValue()) return "NULL";
  return OUStringToString(ODbVariant(any).toString(), TextEncoding::System);
}

/// Where a driver keeps its tables, and how the server's own program reads and resets them.
struct Server {
  enum class Program { Psql, Sqlite } program;
  std::string database;  ///< PostgreSQL's database, or SQLite's file
  std::string schema;    ///< PostgreSQL's schema of the driver's tables

  RunResult Run(const std::string& sql) const {
    if (program == Program::Sqlite) return RunProgram({"sqlite3", "-bail", database, sql});
    // A session that a run left holding locks shows as a failure, not as a hang.
    return RunProgram({"psql", "-X", "-q", "-At", "-d", database, "-c",
                       "SET lock_timeout = '5s'; SET search_path = " + schema + "; " + sql});
  }

  /// Puts the table "people" back as every run starts from it, with the index "pname".
  void Reset() const {
    std::string rows;
    for (const PersonRow& row : kSeedRows)
      rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(int(row.id)) + ", " +
              (row.name ? "'" + *row.name + "'" : "NULL") + ")";
    const std::string create =
        "CREATE TABLE people (ID NUMERIC(15,0) PRIMARY KEY, NAME VARCHAR(200)); "
        "CREATE INDEX pname ON people (NAME); INSERT INTO people VALUES " +
        rows + ";";
    if (program == Program::Sqlite) {
      std::filesystem::remove(database);
      std::filesystem::remove(database + "-journal");
    }
    const std::string drop =
        program == Program::Sqlite
            ? std::string()
            : "DO $$DECLARE t text; BEGIN FOR t IN SELECT tablename FROM pg_tables WHERE "
              "schemaname = current_schema() LOOP EXECUTE format('DROP TABLE %I CASCADE', t); "
              "END LOOP; END$$; ";
    const RunResult reset = Run(drop + create);
    if (reset.exitCode != 0 || !reset.errors.empty())
      throw std::runtime_error("the tables could not be reset: " + reset.errors +
                               Run("SELECT pid, state, left(query, 80) FROM pg_stat_activity "
                                   "WHERE state LIKE 'idle in%'")
                                   .output);
  }

  /// Ends the driver's sessions that are still on the server once its connections are closed,
  /// and says whether there was one. The sessions of an ODBC data source are those of its own
  /// database; the stand-ins' carry this process's application name.
  bool EndLeftSessions() const {
    if (program == Program::Sqlite) return false;
    const std::string own = schema == "postgres" ? "datname = current_database()"
                                                 : "application_name = '" + ApplicationName() + "'";
    // A disconnected session leaves the server's list a moment after its client was told so:
    // one that is still listed is given a while to go before it counts as left.
    const std::string listed =
        "SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND " + own;
    for (int wait = 0; wait < 500; ++wait) {
      if (Run(listed).output.empty()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !Run("SELECT pg_terminate_backend(pid) FROM (" + listed + ") AS left_sessions")
                .output.empty();
  }

  /// The application name of this process's sessions, which its client libraries send.
  static std::string ApplicationName() {
    static const std::string name = [] {
      std::string made = "kyr_sweep_" + std::to_string(getpid());
      setenv("PGAPPNAME", made.c_str(), 1);
      return made;
    }();
    return name;
  }

  /// The tables with their columns, the indexes and the rows of "people", as the server has them.
  std::string State() const {
    const std::string sql =
        program == Program::Sqlite
            ? "SELECT type || ' ' || name || ': ' || sql FROM sqlite_master ORDER BY name; "
              "SELECT 'row ' || id || '|' || coalesce(name, 'NULL') FROM people ORDER BY id;"
            : "SELECT c.table_name || ': ' || string_agg(c.column_name || ' ' || c.data_type, "
              "', ' ORDER BY c.ordinal_position) FROM information_schema.columns c JOIN "
              "information_schema.tables t USING (table_schema, table_name) WHERE "
              "c.table_schema = current_schema() AND t.table_type = 'BASE TABLE' GROUP BY "
              "c.table_name ORDER BY 1; SELECT 'index ' || tablename || '.' || indexname FROM "
              "pg_indexes WHERE schemaname = current_schema() ORDER BY 1; SELECT 'row ' || id || "
              "'|' || coalesce(name, 'NULL') FROM people ORDER BY id;";
    const RunResult state = Run(sql);
    return state.output + (state.errors.empty() ? "" : "error: " + state.errors);
  }
};

/// One run of an operation: what it opened, what it read, and the status it answered with.
struct Trial {
  Trial(KyrEnvironment* in, const DriverClaims& driver, std::string to)
      : environment(in), claims(&driver), connect(std::move(to)) {}

  KyrEnvironment* environment;
  const DriverClaims* claims;
  std::string connect;
  KyrConnection* connection = nullptr;
  bool referenced = false;  ///< made here rather than by the environment
  KyrTable* table = nullptr;
  KyrIndex* index = nullptr;
  QwRef<KyrCursor> cursor;
  std::string result;
  KyrStatusCode code = KyrStatusCode::Success;
  std::string message;

  bool Answer(bool done, const KyrStatus& status) {
    code = status.GetCode();
    message = status.GetMessage();
    return done;
  }
  bool Connect() {
    if (claims->open) {
      // The ODBC 2 call set is reached by making its connection directly.
      connection = new KyrODBC2Connection(environment, connect);
      connection->AddRef();
      referenced = true;
      return Answer(connection->Open(), connection->Status());
    }
    connection = environment->OpenConnection(connect);
    return connection ? Answer(true, connection->Status()) : Answer(false, environment->Status());
  }
  bool OpenPeople() {
    if (!Connect()) return false;
    table = connection->OpenTable(claims->People());
    return Answer(table != nullptr, connection->Status());
  }
  /// A name made through the table objects, which quote it, as the source folds unquoted ones.
  std::string Made(const std::string& name) const {
    return claims->lowerCaseNames ? Lower(name) : claims->upperCaseNames ? Upper(name) : name;
  }
  bool OpenStatement(const std::string& sql, CursorOptions options = {}) {
    cursor = QwRef<KyrCursor>(connection->CreateCursor(1, options.ToBits()));
    if (!cursor) return Answer(false, connection->Status());
    return Answer(
        cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep) && !cursor->Status().IsError(),
        cursor->Status());
  }
  void AddRow() {
    std::string line;
    const ODbRow& row = *cursor->GetCurrentRow();
    for (std::size_t i = 1; i < row.size(); ++i)
      line += (i > 1 ? "|" : "") + ValueText(row.getValue(i));
    result += line + "\n";
  }
  /// Reads the open cursor's rows forwards; true when it reached their end without an error.
  bool ReadAll() {
    while (!cursor->IsEOF()) {
      AddRow();
      if (!cursor->Move(KyrCursorPosition::Next, 1) &&
          cursor->Status().GetCode() != KyrStatusCode::NoData)
        return Answer(false, cursor->Status());
    }
    return Answer(!cursor->Status().IsError(), cursor->Status());
  }
  bool MoveToId(double id) {
    for (bool on = cursor->Move(KyrCursorPosition::First, 0); on;
         on = cursor->Move(KyrCursorPosition::Next, 1)) {
      const XaqAny value = cursor->GetCurrentRow()->getValue(1);
      if (value.hasValue() && ODbVariant(value).toDouble() == id) return true;
    }
    return Answer(false, cursor->Status());
  }
  void SetField(std::size_t place, const XaqAny& value) {
    (*cursor->GetCurrentRow())[place]->set(value.get(), value.getReflection());
  }
  bool Close() {
    cursor = QwRef<KyrCursor>();
    if (!connection) return true;
    if (connection->CountsAsOpen()) connection->Close();
    if (referenced) connection->ReleaseRef();
    connection = nullptr;
    return true;
  }
};

const std::string kPeopleSql = "SELECT ID, NAME FROM people ORDER BY ID";
const CursorOptions kTranslate{CursorOption::Translate};

XaqAny Number(double value) {
  XaqAny any;
  any.setDouble(value);
  return any;
}

XaqAny Text(const char* text) {
  XaqAny any;
  any.setString(StringToOUString(text, TextEncoding::System));
  return any;
}

/// One operation: what it needs readied, outside the counted calls, and what it does.
struct Operation {
  const char* name;
  std::function<bool(Trial&)> prepare;
  std::function<bool(Trial&)> run;
  bool changes = false;
  /// Whether the driver does it: what the suite checks the driver claims.
  std::function<bool(const DriverClaims&)> applies = {};
};

bool ChangeInStatement(Trial& s) {
  return s.OpenStatement("UPDATE people SET NAME = 'swept' WHERE ID < 3");
}

std::vector<Operation> Operations() {
  const auto transactions = [](const DriverClaims& c) { return c.transactions; };
  const auto alters = [](const DriverClaims& c) { return c.altersTables; };
  return {
      {"connect", {}, [](Trial& s) { return s.Connect(); }},
      {"list the tables", [](Trial& s) { return s.Connect(); },
       [](Trial& s) {
         const std::uint16_t count = s.connection->GetTableCount();
         std::vector<std::string> names;
         for (std::uint16_t i = 0; i < count; ++i) names.push_back(s.connection->GetTableName(i));
         std::sort(names.begin(), names.end());
         for (const std::string& name : names) s.result += name + ";";
         return s.Answer(!s.connection->Status().IsError(), s.connection->Status());
       }},
      {"read the columns", [](Trial& s) { return s.Connect(); },
       [](Trial& s) {
         s.table = s.connection->OpenTable(s.claims->People());
         if (!s.table) return s.Answer(false, s.connection->Status());
         const KyrColumns& columns = *s.table->GetColumns();
         for (std::uint16_t c = 1; c < columns.Count(); ++c)
           s.result += columns.at(c)->name + " " +
                       std::to_string(static_cast<int>(columns.at(c)->type)) + ";";
         return true;
       }},
      {"read the indexes", [](Trial& s) { return s.OpenPeople(); },
       [](Trial& s) {
         const std::uint16_t count = s.table->GetIndexCount();
         std::vector<std::string> names;
         for (std::uint16_t i = 0; i < count; ++i) names.push_back(Lower(s.table->GetIndexName(i)));
         std::sort(names.begin(), names.end());
         for (const std::string& name : names) s.result += name + ";";
         return s.Answer(!s.table->Status().IsError(), s.table->Status());
       }},
      {"read a table", [](Trial& s) { return s.OpenPeople(); },
       [](Trial& s) {
         s.cursor = QwRef<KyrCursor>(s.table->OpenCursor(1, 0));
         if (!s.cursor) return s.Answer(false, s.table->Status());
         if (s.cursor->Status().IsError()) return s.Answer(false, s.cursor->Status());
         return s.ReadAll();
       }},
      {"read a statement", [](Trial& s) { return s.Connect(); },
       [](Trial& s) { return s.OpenStatement(kPeopleSql) && s.ReadAll(); }},
      {"scroll", [](Trial& s) { return s.Connect(); },
       [](Trial& s) {
         if (!s.OpenStatement(kPeopleSql)) return false;
         s.AddRow();
         const std::pair<KyrCursorPosition, std::int32_t> moves[] = {
             {KyrCursorPosition::Last, 0},     {KyrCursorPosition::Prior, 1},
             {KyrCursorPosition::Absolute, 3}, {KyrCursorPosition::First, 0},
             {KyrCursorPosition::Relative, 2}, {KyrCursorPosition::Next, 1}};
         for (const auto& [position, offset] : moves) {
           if (!s.cursor->Move(position, offset)) return s.Answer(false, s.cursor->Status());
           s.AddRow();
         }
         return s.Answer(true, s.cursor->Status());
       }},
      {"insert through a cursor",
       [](Trial& s) {
         return s.Connect() && s.OpenStatement(kPeopleSql, kTranslate) && s.MoveToId(5);
       },
       [](Trial& s) {
         if (!s.cursor->AppendRow()) return s.Answer(false, s.cursor->Status());
         s.SetField(1, Number(7));
         s.SetField(2, Text("seven"));
         return s.Answer(s.cursor->UpdateRow(), s.cursor->Status());
       },
       true},
      {"update through a cursor",
       [](Trial& s) {
         return s.Connect() && s.OpenStatement(kPeopleSql, kTranslate) && s.MoveToId(2);
       },
       [](Trial& s) {
         if (!s.cursor->EditRow()) return s.Answer(false, s.cursor->Status());
         s.SetField(2, Text("edited"));
         return s.Answer(s.cursor->UpdateRow(), s.cursor->Status());
       },
       true},
      {"delete through a cursor",
       [](Trial& s) {
         return s.Connect() && s.OpenStatement(kPeopleSql, kTranslate) && s.MoveToId(4);
       },
       [](Trial& s) { return s.Answer(s.cursor->DeleteRow(), s.cursor->Status()); }, true},
      {"execute a statement", [](Trial& s) { return s.Connect(); }, ChangeInStatement, true},
      {"commit a transaction", [](Trial& s) { return s.Connect(); },
       [](Trial& s) {
         if (!s.connection->BeginTrans()) return s.Answer(false, s.connection->Status());
         if (!ChangeInStatement(s)) return false;
         return s.Answer(s.connection->CommitTrans(), s.connection->Status());
       },
       true, transactions},
      {"roll a transaction back",
       [](Trial& s) { return s.Connect() && s.connection->BeginTrans() && ChangeInStatement(s); },
       [](Trial& s) { return s.Answer(s.connection->RollbackTrans(), s.connection->Status()); },
       false, transactions},
      {"create a table", [](Trial& s) { return s.Connect(); },
       [](Trial& s) {
         KyrTable* table = s.connection->CreateTable(s.Made("swept"));
         if (!table) return s.Answer(false, s.connection->Status());
         // An integer where the source has no exact numeric type.
         const KyrDatabaseType idType = s.connection->GetColumnTypeInfo(KyrDatabaseType::Decimal)
                                            ? KyrDatabaseType::Decimal
                                            : KyrDatabaseType::Integer;
         table->GetColumns()->Append(ODbRef<KyrColumn>(s.connection->CreateColumn(
             s.Made("ID"), idType, 6, 0, ColumnFlags{ColumnFlag::Key, ColumnFlag::PrimaryKey})));
         table->GetColumns()->Append(ODbRef<KyrColumn>(s.connection->CreateColumn(
             s.Made("A"), KyrDatabaseType::VarChar, 10, 0, ColumnFlags{ColumnFlag::Nullable})));
         return s.Answer(table->Update(), table->Status());
       },
       true},
      {"alter a table",
       [](Trial& s) {
         if (!s.OpenPeople()) return false;
         ODbRef<KyrColumn> added(s.connection->CreateColumn(
             s.Made("EXTRA"), KyrDatabaseType::VarChar, 4, 0, ColumnFlags{ColumnFlag::Nullable}));
         added->position = s.table->GetColumns()->Count();
         s.table->GetColumns()->Append(added);
         return true;
       },
       [](Trial& s) { return s.Answer(s.table->Update(), s.table->Status()); }, true, alters},
      {"drop a table", [](Trial& s) { return s.OpenPeople(); },
       [](Trial& s) {
         // A dropped table goes with its last reference: ours keeps it for its status.
         const QwRef<KyrTable> held(s.table);
         return s.Answer(s.table->Drop(), s.table->Status());
       },
       true},
      {"create an index", [](Trial& s) { return s.OpenPeople(); },
       [](Trial& s) {
         s.index = s.table->CreateIndex(s.Made("pswept"));
         KyrColumn* key = s.index ? s.table->GetColumns()->Find(s.Made("NAME")) : nullptr;
         if (!key) return s.Answer(false, s.table->Status());
         s.index->GetColumns()->Append(ODbRef<KyrColumn>(key->Clone()));
         return s.Answer(s.index->Update(), s.index->Status());
       },
       true},
      {"drop an index",
       [](Trial& s) {
         if (!s.OpenPeople()) return false;
         for (std::uint16_t i = 0; i < s.table->GetIndexCount(); ++i)
           if (Lower(s.table->GetIndexName(i)).ends_with("pname"))
             s.index = s.table->OpenIndex(s.table->GetIndexName(i));
         return s.index != nullptr;
       },
       [](Trial& s) {
         const QwRef<KyrIndex> held(s.index);
         return s.Answer(s.index->Drop(), s.index->Status());
       },
       true},
  };
}

/// The drivers swept, by their name in the conformance suite, and where their tables are.
struct SweptDriver {
  const char* name;
  std::function<Server(const std::string& connect)> server;
};

std::string Environment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value)
    throw std::runtime_error(std::string(variable) +
                             " is not set: run through scripts/with-servers");
  return value;
}

const SweptDriver kDrivers[] = {
    {"OdbcPgAnsi3",
     [](const std::string& c) {
       return Server{Server::Program::Psql, Option(c, "DATABASE"), "postgres"};
     }},
    {"OdbcPgAnsi2",
     [](const std::string& c) {
       return Server{Server::Program::Psql, Option(c, "DATABASE"), "postgres"};
     }},
    {"OdbcSqlite3",
     [](const std::string& c) {
       return Server{Server::Program::Sqlite, Option(c, "DATABASE"), ""};
     }},
    {"DB2",
     [](const std::string& c) {
       return Server{Server::Program::Psql, Environment("PGDATABASE"), Lower(Option(c, "UID"))};
     }},
    {"ADABAS",
     [](const std::string& c) {
       return Server{Server::Program::Psql, Environment("PGDATABASE"), Lower(Option(c, "UID"))};
     }},
    {"Oracle7",
     [](const std::string& c) {
       return Server{Server::Program::Psql, Environment("KYR_TEST_PG_DATABASE"),
                     Lower(Option(c, "UID"))};
     }},
};

/// How the sweep runs: every call, or a few calls of each operation, evenly apart from an
/// offset of a fixed seed.
struct Plan {
  bool full = false;
  /// The faults of one kind that the sample injects into one operation at most.
  std::uint64_t sampled = 3;
  /// The one entry point to strike, by name; null for all.
  const char* only = nullptr;
  /// Which of its calls to strike, from 1, when not all.
  std::vector<std::uint64_t> nths;
  std::uint32_t seed = 29;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

Plan PlanFromEnvironment() {
  Plan plan;
  const char* mode = std::getenv("KYR_SWEEP");
  plan.full = mode && std::string(mode) == "full";
  if (const char* seconds = std::getenv("KYR_SWEEP_SECONDS"))
    plan.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
  return plan;
}

std::uint32_t Mix(std::uint32_t seed, const std::string& text) {
  std::uint32_t hash = seed * 2654435761u;
  for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

/// Triples of driver, operation and entry point that the sample leaves out while the behaviour
/// named is missing; the full sweep still runs them and reports what it finds.
struct Gap {
  const char* driver;
  const char* operation;
  const char* call;
  const char* missing;
};
// None is left out now; a behaviour found missing joins here until it is mended.
constexpr std::array<Gap, 0> kKnownGaps{};

bool IsKnownGap(const std::string& driver, const std::string& operation, const std::string& call) {
  return std::any_of(std::begin(kKnownGaps), std::end(kKnownGaps), [&](const Gap& gap) {
    return driver == gap.driver && operation == gap.operation && call == gap.call;
  });
}

/// One fault: the n-th call of an entry point, failing or losing the connection.
struct Fault {
  std::string call;
  std::uint64_t nth;
  bool lost;
  std::string How() const { return call + (lost ? " lost" : " error"); }
};

/// The faults of a run whose calls were `trace`: each call failing, and each fetch losing the
/// connection; the sample takes every k-th of each kind, from an offset that the seed and
/// `what` give.
std::vector<Fault> FaultsOf(const std::vector<std::string>& trace, const Plan& plan,
                            const std::string& what) {
  std::vector<Fault> failing, losing;
  std::map<std::string, std::uint64_t> seen;
  for (const std::string& call : trace) {
    const std::uint64_t n = ++seen[call];
    if (plan.only && call != plan.only) continue;
    if (!plan.nths.empty() && std::find(plan.nths.begin(), plan.nths.end(), n) == plan.nths.end())
      continue;
    failing.push_back({call, n, false});
    if (IsFetchCall(call)) losing.push_back({call, n, true});
  }
  if (plan.full) {
    failing.insert(failing.end(), losing.begin(), losing.end());
    return failing;
  }
  std::vector<Fault> faults;
  for (const auto* kind : {&failing, &losing}) {
    const std::uint64_t step = std::max<std::uint64_t>(1, kind->size() / plan.sampled);
    for (std::uint64_t i = Mix(plan.seed, what + (kind == &losing ? "lost" : "")) % step;
         i < kind->size(); i += step)
      faults.push_back((*kind)[i]);
  }
  return faults;
}

struct Outcome {
  bool done = false;
  bool struck = false;
  bool lingering = false;
  std::string result;
  KyrStatusCode code = KyrStatusCode::Success;
  std::string message;
  std::vector<std::string> trace;
};

class ClientSweep : public ::testing::Test {
 protected:
  // Runs the operation from the state before, under the plan, and closes what it opened.
  Outcome RunOnce(const Operation& op, const DriverClaims& claims, const std::string& connect,
                  const Server& server, const std::optional<Fault>& fault) {
    server.Reset();
    Outcome outcome;
    Trial s(environment.get(), claims, connect);
    if (op.prepare && !op.prepare(s)) {
      outcome.message = "(not readied) " + s.message;
      s.Close();
      return outcome;
    }
    WrapClientCalls();
    InjectClientFaults(fault ? ClientFaultPlan{fault->call, fault->nth, fault->lost}
                             : ClientFaultPlan{});
    try {
      outcome.done = op.run(s);
    } catch (const std::exception& e) {
      outcome.message = std::string("threw out of the library: ") + e.what();
    }
    StopClientFaults();
    outcome.struck = ClientFaultStruck();
    outcome.trace = ClientCallTrace();
    outcome.result = s.result;
    outcome.code = s.code;
    if (outcome.message.empty()) outcome.message = s.message;
    s.Close();
    outcome.lingering = server.EndLeftSessions();
    return outcome;
  }

  void Report(const std::string& driver, const Operation& op, const Fault& fault,
              const std::string& what, const Outcome& outcome, const std::string& detail) {
    Finding& finding = findings_[driver + " | " + op.name + " | " + fault.How() + " | " + what];
    if (finding.runs++ == 0) {
      finding.first = fault.nth;
      finding.message = outcome.message;
      finding.detail = detail;
    }
  }

  // Every fault of the plan in the operation on the driver.
  void Sweep(const SweptDriver& driver, const DriverClaims& claims, const std::string& connect,
             const Operation& op, const Plan& plan) {
    const Server server = driver.server(connect);
    server.Reset();
    const std::string before = server.State();
    const Outcome clean = RunOnce(op, claims, connect, server, std::nullopt);
    ASSERT_TRUE(clean.done) << driver.name << ": " << op.name
                            << " fails without a fault: " << clean.message;
    const std::string after = server.State();
    ASSERT_EQ(before != after, op.changes) << driver.name << ": " << op.name << "\n" << after;
    ++operations_;
    for (const Fault& fault : FaultsOf(clean.trace, plan, std::string(driver.name) + op.name)) {
      if (!plan.full && IsKnownGap(driver.name, op.name, fault.call)) continue;
      const Outcome outcome = RunOnce(op, claims, connect, server, fault);
      ++faults_;
      const std::string now = server.State();
      std::string detail;
      if (std::getenv("KYR_SWEEP_DETAIL"))
        detail = "\n  before:\n" + before + "  after:\n" + after + "  now:\n" + now +
                 "  result:\n" + outcome.result + "  clean result:\n" + clean.result;
      const auto report = [&](const std::string& what) {
        Report(driver.name, op, fault, what, outcome, detail);
      };
      if (outcome.message.rfind("(not readied)", 0) == 0) {
        report("could not be readied without a fault");
        continue;
      }
      if (outcome.message.rfind("threw", 0) == 0) report(outcome.message.substr(0, 40));
      if (outcome.lingering)
        report("a connection that failed or was closed left its session on the server");
      if (outcome.done) {
        if (outcome.result != clean.result)
          report(fault.lost && IsFetchCall(fault.call) &&
                         outcome.result.size() < clean.result.size()
                     ? "a lost connection ended the rows as their end"
                     : "reported success without all its result");
        if (now != after) report("reported success without the state after");
        continue;
      }
      if (outcome.code == KyrStatusCode::Success ||
          outcome.code == KyrStatusCode::SuccessWithInfo || outcome.code == KyrStatusCode::NoData)
        report("reported failure with a status that is not an error");
      else if (outcome.message.empty())
        report("reported failure without a message");
      // A call that fails after the change reached the server leaves the state after.
      if (now != before && now != after)
        report("a failure left neither the state before nor the state after");
    }
  }

  struct Finding {
    std::uint64_t runs = 0;
    std::uint64_t first = 0;
    std::string message;
    std::string detail;
  };

  KyrEnvironmentRef environment;
  std::size_t operations_ = 0;
  std::uint64_t faults_ = 0;
  std::map<std::string, Finding> findings_;
};

const DriverClaims& ClaimsOf(const char* name) {
  for (const DriverClaims& claims : AllDrivers())
    if (std::string(claims.name) == name) return claims;
  throw std::runtime_error(std::string("no driver ") + name + " in the conformance suite");
}

class ClientSweepOf : public ClientSweep, public ::testing::WithParamInterface<SweptDriver> {};

TEST_P(ClientSweepOf, EveryFailedCallLeavesTheStateBeforeOrAfterAndSaysSo) {
  const SweptDriver& driver = GetParam();
  const Plan plan = PlanFromEnvironment();
  const auto started = std::chrono::steady_clock::now();
  const char* only = std::getenv("KYR_SWEEP_ONLY");
  std::size_t skipped = 0;
  Server::ApplicationName();
  const DriverClaims& claims = ClaimsOf(driver.name);
  const TempDir folder;
  const std::string connect = claims.connect(folder);
  // The conformance suite's seed makes the database, schema or account, once.
  claims.seed(folder, kSeedRows);
  // The client library is loaded by a first connection, and then wrapped, before any count.
  Trial first(environment.get(), claims, connect);
  ASSERT_TRUE(first.Connect()) << first.message;
  first.Close();
  for (const Operation& op : Operations()) {
    if (op.applies && !op.applies(claims)) continue;
    const std::string names = std::string(driver.name) + " " + op.name;
    if (only && names.find(only) == std::string::npos) continue;
    if (plan.deadline && std::chrono::steady_clock::now() > *plan.deadline) {
      ++skipped;
      continue;
    }
    SCOPED_TRACE(op.name);
    Sweep(driver, claims, connect, op, plan);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << driver.name << (plan.full ? ", full client sweep" : ", client sweep sample") << ": "
            << operations_ << " operations swept, " << faults_ << " faults injected, "
            << findings_.size() << " findings, " << seconds << " s\n";
  if (skipped) std::cout << skipped << " operations not swept: out of time\n";
  for (const auto& [key, finding] : findings_) {
    std::cout << "finding: " << key << " (" << finding.runs << " runs, first at call "
              << finding.first << "): " << finding.message << finding.detail << "\n";
    ADD_FAILURE() << key << ", first at call " << finding.first << ": " << finding.message;
  }
}

// What the sweep found, each at the calls where it showed, failing and losing the connection.
TEST_F(ClientSweep, Findings) {
  struct Case {
    const char* finding;
    const char* driver;
    const char* operation;
    const char* call;
    std::vector<std::uint64_t> nths;
  };
  for (const Case& c : {
           Case{"a table list whose rows could not all be read answered as whole",
                "OdbcPgAnsi3",
                "list the tables",
                "SQLGetData",
                {2, 5}},
           Case{"a table list that lost its connection ended as a short list",
                "DB2",
                "list the tables",
                "Fetch",
                {}},
           Case{"a table list whose rows could not all be read answered as whole",
                "ADABAS",
                "list the tables",
                "GetData",
                {}},
           Case{"an index list whose rows could not all be read answered as whole",
                "OdbcPgAnsi3",
                "read the indexes",
                "SQLGetData",
                {5, 8}},
           Case{"an index list whose result could not be described answered as empty",
                "DB2",
                "read the indexes",
                "DescribeCol",
                {10}},
           Case{"a table whose column list was cut short opened with the columns read",
                "OdbcPgAnsi2",
                "read the columns",
                "SQLGetData",
                {35, 51}},
           Case{"a table whose column list was cut short opened with the columns read",
                "ADABAS",
                "read the columns",
                "GetData",
                {22}},
           Case{"a table list whose dictionary read failed answered as whole, once its cursor "
                "was closed",
                "Oracle7",
                "list the tables",
                "oparse",
                {1}},
           Case{"a cursor edit whose row count could not be read reported that it changed no "
                "row, having changed it",
                "OdbcSqlite3",
                "update through a cursor",
                "SQLRowCount",
                {1}},
           Case{"a connection closed after a failed commit left its session on the server "
                "when the refused disconnect's first record was an older one",
                "DB2",
                "commit a transaction",
                "Transact",
                {}},
           Case{"a connection closed after a failed rollback left its session on the server",
                "DB2",
                "roll a transaction back",
                "Transact",
                {}},
           Case{"a move to a bookmark that the driver did not take fetched by the one before, "
                "answering another row as the one asked for",
                "OdbcPgAnsi3",
                "scroll",
                "SQLSetStmtAttr",
                {6, 8}},
           Case{"a table made when the driver could not say whether it knows NOT NULL lost "
                "the rule of its key column and was reported made",
                "OdbcSqlite3",
                "create a table",
                "SQLGetInfo",
                {4}},
           Case{"a cursor edit whose driver could not say whether it counts rows failed with "
                "no data in place of the driver's error",
                "OdbcSqlite3",
                "update through a cursor",
                "SQLGetFunctions",
                {}},
           Case{"a cursor edit whose driver could not say whether it counts rows failed with "
                "no data in place of the driver's error",
                "OdbcPgAnsi2",
                "update through a cursor",
                "SQLGetFunctions",
                {}},
           // Last: before it was mended, it never ended.
           Case{"a dictionary read whose fetch failed looped on its row for ever",
                "Oracle7",
                "connect",
                "ofetch",
                {1, 2, 3}},
       }) {
    SCOPED_TRACE(c.finding);
    Server::ApplicationName();
    Plan plan;
    plan.full = true;
    plan.only = c.call;
    plan.nths = c.nths;
    const DriverClaims& claims = ClaimsOf(c.driver);
    const TempDir folder;
    const std::string connect = claims.connect(folder);
    claims.seed(folder, kSeedRows);
    const SweptDriver* driver = nullptr;
    for (const SweptDriver& d : kDrivers)
      if (std::string(d.name) == c.driver) driver = &d;
    ASSERT_NE(driver, nullptr);
    Trial first(environment.get(), claims, connect);
    ASSERT_TRUE(first.Connect()) << first.message;
    first.Close();
    for (const Operation& op : Operations())
      if (std::string(op.name) == c.operation) Sweep(*driver, claims, connect, op, plan);
    for (const auto& [key, finding] : findings_)
      ADD_FAILURE() << key << ", first at call " << finding.first << ": " << finding.message;
    findings_.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ClientSweepOf, ::testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kyr::test
