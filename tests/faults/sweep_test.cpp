// The file sweep: every operation of the local drivers runs with the n-th file call of one kind
// failing, for every n the operation reaches, every kind of call and every error a disk gives,
// and then with the process killed at the n-th call. Other programs' readers (python3-dbf, gsf,
// the file's bytes) and a fresh connection judge what is left: the state before or the state
// after, and a success that did all its work.
//
// The suite runs a sample (every k-th n, one error of each kind of call, from a fixed seed);
// KYR_SWEEP=full runs everything, within KYR_SWEEP_SECONDS when that is set; KYR_SWEEP_ONLY
// sweeps only the operations whose names hold its text, and KYR_SWEEP_DETAIL prints with each
// finding what the readers saw, against the states before and after.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include "faults/judge.h"
#include "file/dbase/dbase_fixture.h"
#include "file/text_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/document/database.h"
#include "kyr/document/query.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/index.h"
#include "kyr/platform/io/fault_injection.h"
#include "platform/storage/gsf.h"
#include "support/run.h"

namespace kyr::test {
namespace {

using sys::SystemCall;

/// What a folder holds as the readers see it: the tables by name (python3-dbf), the text files
/// by name (their lines) and the documents by name (their tree and streams as gsf shows them).
using State = std::map<std::string, Records>;

enum class Seed { Dbase, Text, Document };

/// One run of an operation: what it opened, what it read, and the status it answered with.
struct Trial {
  Trial(std::string folder, KyrEnvironment* in) : path(std::move(folder)), environment(in) {}

  std::string path;
  KyrEnvironment* environment;
  KyrConnection* connection = nullptr;
  KyrDBFTable* table = nullptr;
  QwRef<KyrDatabase> database;
  /// What a reading operation read, compared with what it reads without a fault.
  std::string result;
  KyrStatusCode code = KyrStatusCode::Success;
  String message;

  /// Answers `done`, with the status of the object that the operation answered through.
  bool Answer(bool done, const KyrStatus& status) {
    code = status.GetCode();
    message = status.GetMessage();
    return done;
  }
  bool Connect(const std::string& options) {
    connection = environment->OpenConnection(options + ";DSN=" + path);
    return connection ? Answer(true, connection->Status()) : Answer(false, environment->Status());
  }
  bool OpenTable(const char* name) {
    table = dynamic_cast<KyrDBFTable*>(connection->OpenTable(name));
    return Answer(table != nullptr, connection->Status());
  }
  bool OpenDocument() {
    database = QwRef<KyrDatabase>(environment->OpenDatabase(path + "/d.kyr"));
    return database ? Answer(true, database->Status()) : Answer(false, environment->Status());
  }
};

constexpr const char* kDbase = "TYP=DBF;CHARSET=ANSI";
constexpr const char* kText = "TYP=TXT;HDR=TRUE;CHARSET=ANSI";

std::string RowText(KyrCursor& cursor) {
  std::string line;
  const ODbRow& row = *cursor.GetCurrentRow();
  for (std::size_t i = 1; i < row.size(); ++i)
    line += (i > 1 ? "|" : "") + TextOfValue(row.getValue(i));
  return line + "\n";
}

/// Reads a statement's rows forwards; true when it reached their end without an error.
bool ReadAll(Trial& s, const std::string& sql) {
  HeldCursor cursor(s.connection->CreateCursor(1, 0));
  if (!cursor) return s.Answer(false, s.connection->Status());
  if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep))
    return s.Answer(cursor->Status().GetCode() == KyrStatusCode::NoData, cursor->Status());
  // An opening answers for the statement; a first row that could not be read shows in the status
  // that the opening leaves.
  if (cursor->Status().IsError()) return s.Answer(false, cursor->Status());
  while (!cursor->IsEOF()) {
    s.result += RowText(*cursor);
    // A move that fails ends the read with its error, as a caller's loop ends.
    if (!cursor->Move(KyrCursorPosition::Next, 1) &&
        cursor->Status().GetCode() != KyrStatusCode::NoData)
      return s.Answer(false, cursor->Status());
  }
  return s.Answer(cursor->Status().GetCode() == KyrStatusCode::NoData, cursor->Status());
}

/// Moves through a statement's rows in both directions and to chosen rows.
bool Scroll(Trial& s, const std::string& sql) {
  HeldCursor cursor(s.connection->CreateCursor(1, 0));
  if (!cursor) return s.Answer(false, s.connection->Status());
  if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep) || cursor->Status().IsError())
    return s.Answer(false, cursor->Status());
  s.result += RowText(*cursor);
  const std::pair<KyrCursorPosition, std::int32_t> moves[] = {
      {KyrCursorPosition::Last, 0},     {KyrCursorPosition::Prior, 1},
      {KyrCursorPosition::Absolute, 3}, {KyrCursorPosition::First, 0},
      {KyrCursorPosition::Relative, 2}, {KyrCursorPosition::Next, 1}};
  for (const auto& [position, offset] : moves) {
    if (!cursor->Move(position, offset)) return s.Answer(false, cursor->Status());
    s.result += RowText(*cursor);
  }
  return s.Answer(true, cursor->Status());
}

/// Runs a statement that changes rows, as the file drivers take one: by a cursor.
bool Execute(Trial& s, const std::string& sql) {
  HeldCursor cursor(s.connection->CreateCursor(1, 0));
  if (!cursor) return s.Answer(false, s.connection->Status());
  return s.Answer(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep), cursor->Status());
}

KyrQuery* Query(Trial& s, const char* name) {
  return static_cast<KyrQuery*>(s.database->OpenObject(DBObject::Query, name));
}

/// One operation: what it needs readied, outside the counted calls, and what it does.
struct Operation {
  const char* name;
  Seed seed;
  std::function<bool(Trial&)> prepare;
  std::function<bool(Trial&)> run;
  /// Whether it changes what the readers see; a change that reports failure leaves the state
  /// before, or, when it `rebuilds` the table's files, perhaps the state after.
  bool changes = false;
  bool rebuilds = false;
  /// Whether a kill may leave one record with some fields new and the others old: a memo
  /// written over its old blocks reaches the file before the record does.
  bool mixesFields = false;
};

const std::string kNote(700, 'x');

// The fixture's row edits, for the table of operations.
struct Edits : DbaseTest {
  using DbaseTest::Insert;
  using DbaseTest::Update;
};

bool ConnectDbase(Trial& s) { return s.Connect(kDbase); }
bool OpenT(Trial& s) { return s.Connect(kDbase) && s.OpenTable("t"); }

std::vector<Operation> Operations() {
  return {
      {"open a table",
       Seed::Dbase,
       {},
       [](Trial& s) {
         if (!OpenT(s)) return false;
         for (std::uint16_t c = 1; c < s.table->GetStoredColumns()->Count(); ++c)
           s.result += s.table->GetStoredColumns()->at(c)->name + ";";
         return true;
       }},
      {"list the tables",
       Seed::Dbase,
       {},
       [](Trial& s) {
         if (!ConnectDbase(s)) return false;
         const std::uint16_t count = s.connection->GetTableCount();
         for (std::uint16_t i = 0; i < count; ++i) s.result += s.connection->GetTableName(i) + ";";
         return s.Answer(!s.connection->Status().IsError(), s.connection->Status());
       }},
      {"read the rows and memos", Seed::Dbase, ConnectDbase,
       [](Trial& s) { return ReadAll(s, "SELECT * FROM t"); }},
      {"read through an index", Seed::Dbase, ConnectDbase,
       [](Trial& s) { return ReadAll(s, "SELECT NAME, N FROM t WHERE NAME >= 'n2'"); }},
      {"read sorted", Seed::Dbase, ConnectDbase,
       [](Trial& s) { return ReadAll(s, "SELECT NAME, NOTE FROM t ORDER BY CODE DESC, N"); }},
      {"scroll", Seed::Dbase, ConnectDbase,
       [](Trial& s) { return Scroll(s, "SELECT NAME, N, NOTE FROM t"); }},
      {"insert a row", Seed::Dbase, ConnectDbase,
       [](Trial& s) {
         return Execute(s, "INSERT INTO t (NAME, N, CODE) VALUES ('new', 9.5, 'cx')");
       },
       true},
      {"insert a row with a memo", Seed::Dbase, OpenT,
       [](Trial& s) {
         return s.Answer(Edits::Insert(*s.table, {Cell::Str("new"), Cell::Num(9.5), Cell::Str("cx"),
                                                  Cell::Str(kNote)}),
                         s.table->Status());
       },
       true},
      {"update rows", Seed::Dbase, ConnectDbase,
       [](Trial& s) { return Execute(s, "UPDATE t SET N = 42, CODE = 'cu' WHERE N < 2"); }, true},
      {"update a key and move a memo", Seed::Dbase, OpenT,
       [](Trial& s) {
         return s.Answer(Edits::Update(*s.table, 3, {{1, Cell::Str("upd")}, {4, Cell::Str(kNote)}}),
                         s.table->Status());
       },
       true, false, true},
      {"delete rows", Seed::Dbase, ConnectDbase,
       [](Trial& s) { return Execute(s, "DELETE FROM t WHERE CODE = 'c1'"); }, true},
      {"create a table", Seed::Dbase, ConnectDbase,
       [](Trial& s) {
         KyrTable* table = s.connection->CreateTable("u");
         if (!table) return s.Answer(false, s.connection->Status());
         table->GetColumns()->Append(ODbRef<KyrColumn>(s.connection->CreateColumn(
             "ID", KyrDatabaseType::Decimal, 5, 0, ColumnFlags{ColumnFlag::Nullable})));
         table->GetColumns()->Append(ODbRef<KyrColumn>(s.connection->CreateColumn(
             "NOTE", KyrDatabaseType::LongVarChar, 0, 0, ColumnFlags{ColumnFlag::Nullable})));
         return s.Answer(table->Update(), table->Status());
       },
       true},
      {"drop a table", Seed::Dbase, OpenT,
       [](Trial& s) {
         // A table that is dropped goes with its object: only a failure leaves a status on it.
         if (s.table->Drop()) return s.Answer(true, s.connection->Status());
         return s.Answer(false, s.table->Status());
       },
       true},
      {"rename a table", Seed::Dbase, OpenT,
       [](Trial& s) { return s.Answer(s.table->Rename("u"), s.table->Status()); }, true},
      {"pack", Seed::Dbase, OpenT,
       [](Trial& s) { return s.Answer(s.table->Compress(), s.table->Status()); }, true, true},
      {"alter adding a column", Seed::Dbase,
       [](Trial& s) {
         if (!OpenT(s)) return false;
         ODbRef<KyrColumn> added(s.connection->CreateColumn("EXTRA", KyrDatabaseType::VarChar, 4, 0,
                                                            ColumnFlags{ColumnFlag::Nullable}));
         added->position = s.table->GetColumns()->Count();
         s.table->GetColumns()->Append(added);
         return true;
       },
       [](Trial& s) { return s.Answer(s.table->Update(), s.table->Status()); }, true, true},
      {"alter dropping an indexed column", Seed::Dbase,
       [](Trial& s) {
         if (!OpenT(s)) return false;
         s.table->GetColumns()->Remove(2);
         return true;
       },
       [](Trial& s) { return s.Answer(s.table->Update(), s.table->Status()); }, true, true},
      {"create an index", Seed::Dbase, OpenT,
       [](Trial& s) {
         KyrIndex* index = s.table->CreateIndex("tcode");
         KyrColumn* key = index ? s.table->GetStoredColumns()->Find("CODE") : nullptr;
         if (!key) return s.Answer(false, s.table->Status());
         index->GetColumns()->Append(ODbRef<KyrColumn>(key->Clone()));
         return s.Answer(index->Update(), index->Status());
       },
       true},
      {"drop an index", Seed::Dbase, OpenT,
       [](Trial& s) {
         KyrIndex* index = s.table->OpenIndex("tn");
         if (!index) return s.Answer(false, s.table->Status());
         // A dropped index may go with its object, as a dropped table does.
         if (index->Drop()) return s.Answer(true, s.table->Status());
         return s.Answer(false, index->Status());
       },
       true},
      {"read a text table", Seed::Text, [](Trial& s) { return s.Connect(kText); },
       [](Trial& s) { return ReadAll(s, "SELECT * FROM t WHERE N > 1"); }},
      {"scroll a text table", Seed::Text, [](Trial& s) { return s.Connect(kText); },
       [](Trial& s) { return Scroll(s, "SELECT NAME, N FROM t"); }},
      {"open a document",
       Seed::Document,
       {},
       [](Trial& s) {
         if (!s.OpenDocument()) return false;
         s.result = s.database->Title() + ";" + s.database->ConnectStr();
         for (std::uint16_t i = 0; i < s.database->GetObjectCount(DBObject::Query); ++i)
           s.result += ";" + s.database->GetObjectName(DBObject::Query, i);
         return s.Answer(!s.database->Status().IsError(), s.database->Status());
       }},
      {"save a document", Seed::Document, [](Trial& s) { return s.OpenDocument(); },
       [](Trial& s) { return s.Answer(s.database->AlterTitle("New"), s.database->Status()); },
       true},
      {"store a query", Seed::Document, [](Trial& s) { return s.OpenDocument(); },
       [](Trial& s) {
         auto* query = static_cast<KyrQuery*>(s.database->CreateObject(DBObject::Query, "q2"));
         if (!query) return s.Answer(false, s.database->Status());
         return s.Answer(query->Update("SELECT NAME FROM t", false), query->Status());
       },
       true},
      {"rename a stored query", Seed::Document,
       [](Trial& s) { return s.OpenDocument() && Query(s, "q1"); },
       [](Trial& s) {
         KyrQuery* query = Query(s, "q1");
         return s.Answer(query->Rename("q3"), query->Status());
       },
       true},
      {"delete a stored query", Seed::Document,
       [](Trial& s) { return s.OpenDocument() && Query(s, "q1"); },
       [](Trial& s) {
         return s.Answer(s.database->DeleteObject(DBObject::Query, "q1"), s.database->Status());
       },
       true},
  };
}

/// The kinds of call the sweep strikes, by name, and whether the seam retries them when the
/// system answers EINTR.
struct CallKind {
  SystemCall call;
  const char* name;
  bool retried;
};
constexpr CallKind kCallKinds[] = {
    {SystemCall::Open, "open", true},         {SystemCall::Close, "close", false},
    {SystemCall::Read, "read", true},         {SystemCall::Write, "write", true},
    {SystemCall::Truncate, "truncate", true}, {SystemCall::Sync, "fsync", true},
    {SystemCall::Stat, "stat", true},         {SystemCall::Lock, "lock", true},
    {SystemCall::Rename, "rename", true},     {SystemCall::Unlink, "unlink", true},
    {SystemCall::OpenDir, "opendir", false},  {SystemCall::ReadDir, "readdir", false},
    {SystemCall::Access, "access", true},     {SystemCall::ChangeMode, "chmod", true},
    {SystemCall::ReadLink, "readlink", true}, {SystemCall::Link, "link", true},
    {SystemCall::MakeDir, "mkdir", true},     {SystemCall::RemoveDir, "rmdir", true},
};

struct DiskError {
  int error;
  const char* name;
};
constexpr DiskError kDiskErrors[] = {{EIO, "EIO"}, {ENOSPC, "ENOSPC"}, {EACCES, "EACCES"}};

/// Pairs of operation and kind of call (or "kill") that the sample leaves out while the
/// behaviour named is missing; the full sweep still runs them and reports what it finds.
struct Gap {
  const char* operation;
  const char* call;
  const char* missing;
};
constexpr std::array<Gap, 0> kKnownGaps{};

bool IsKnownGap(const Operation& op, const char* call) {
  return std::any_of(std::begin(kKnownGaps), std::end(kKnownGaps), [&](const Gap& gap) {
    return std::strcmp(gap.call, call) == 0 && std::strcmp(gap.operation, op.name) == 0;
  });
}

struct Outcome {
  bool done = false;
  bool killed = false;
  std::uint64_t counted = 0;
  std::string result;
  KyrStatusCode code = KyrStatusCode::Success;
  std::string message;
};

/// How the sweep runs: everything, or every `step`-th n from an offset of a fixed seed.
struct Plan {
  bool full = false;
  /// The one kind of call to strike, by name, without kills; null for every kind and kills.
  const char* only = nullptr;
  std::uint64_t step = 1;
  std::uint32_t seed = 29;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

Plan PlanFromEnvironment() {
  Plan plan;
  const char* mode = std::getenv("KYR_SWEEP");
  plan.full = mode && std::string(mode) == "full";
  plan.step = plan.full ? 1 : 3;
  if (const char* seconds = std::getenv("KYR_SWEEP_SECONDS"))
    plan.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
  return plan;
}

std::uint32_t Mix(std::uint32_t seed, const std::string& text) {
  std::uint32_t hash = seed * 2654435761u;
  for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

class FileSweep : public SeededDbaseTest {
 protected:
  void SetUp() override {
    SeededDbaseTest::SetUp();
    dbase_ = seed_;

    text_["t.txt"] = "NAME;N;NOTE\nalpha;1;\"first; quoted\"\nbeta;2,5;\ngamma;3;third\n";
    for (int i = 0; i < 40; ++i)
      text_["t.txt"] += "row" + std::to_string(i) + ";" + std::to_string(i % 7) + ";r\n";

    document_ = dbase_;
    {
      const std::string file = dir / "d.kyr";
      ASSERT_TRUE(environment->CreateDatabase(file, "Old", "TYP=DBF;CHARSET=ANSI;DSN=."));
      QwRef<KyrDatabase> database(environment->OpenDatabase(file));
      ASSERT_TRUE(database) << environment->Status().GetMessage();
      auto* query = static_cast<KyrQuery*>(database->CreateObject(DBObject::Query, "q1"));
      ASSERT_NE(query, nullptr) << database->Status().GetMessage();
      ASSERT_TRUE(query->Update("SELECT * FROM t", false)) << query->Status().GetMessage();
      database->Close();
      database = nullptr;
      document_["d.kyr"] = ReadFile(file);
    }
  }

  const std::map<std::string, std::string>& SeedFiles(Seed seed) const {
    return seed == Seed::Dbase ? dbase_ : seed == Seed::Text ? text_ : document_;
  }

  std::string RunDir(const Operation& op) {
    const std::string path = runs_ / std::to_string(++runCount_);
    std::filesystem::create_directory(path);
    for (const auto& [file, bytes] : SeedFiles(op.seed)) WriteFile(path + "/" + file, bytes);
    return path;
  }

  // Runs the operation in the folder under the fault plan; in a child process when it kills.
  // Without `run`, only readies the operation and closes again, which is the state before.
  Outcome RunOnce(const Operation& op, const std::string& path, const sys::FaultPlan& plan,
                  bool run = true) {
    Outcome outcome;
    if (plan.action == sys::FaultAction::Kill) {
      const pid_t child = fork();
      if (child == 0) {
        Trial s(path, environment.get());
        if (op.prepare && !op.prepare(s)) _exit(2);
        sys::InjectFaults(plan);
        _exit(op.run(s) ? 0 : 1);
      }
      int status = 0;
      waitpid(child, &status, 0);
      outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      outcome.done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 2) outcome.message = "(not readied)";
      return outcome;
    }
    Trial s(path, environment.get());
    if (op.prepare && !op.prepare(s)) {
      outcome.message = "(not readied) " + s.message;
      return outcome;
    }
    sys::InjectFaults(plan);
    try {
      outcome.done = !run || op.run(s);
    } catch (const std::exception& e) {
      outcome.message = std::string("threw out of the library: ") + e.what();
    }
    outcome.counted = sys::CountedCalls();
    sys::StopFaults();
    outcome.result = s.result;
    outcome.code = s.code;
    if (outcome.message.empty()) outcome.message = s.message;
    if (s.database) s.database->Close();
    s.database = nullptr;
    if (s.connection) s.connection->Close();
    return outcome;
  }

  // Opens every table of the folder on a fresh connection, and closes them again.
  void OpenEveryTable(const std::string& path) {
    KyrConnection* connection = environment->OpenConnection(std::string(kDbase) + ";DSN=" + path);
    if (!connection) return;
    for (std::uint16_t i = 0; i < connection->GetTableCount(); ++i)
      connection->OpenTable(connection->GetTableName(i));
    connection->Close();
  }

  // What the readers see of the folders, at once where the reader takes many.
  std::vector<State> States(Seed seed, const std::vector<std::string>& paths) {
    std::vector<State> states(paths.size());
    if (seed != Seed::Text) judged_ = Judge(runs_, paths);
    std::map<std::string, Folder>& tables = judged_;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      State& state = states[i];
      if (seed != Seed::Text) state = Visible(tables[paths[i]]);
      for (const auto& entry : std::filesystem::directory_iterator(paths[i])) {
        const std::string name = entry.path().filename();
        if (seed == Seed::Text && name.ends_with(".txt")) {
          std::istringstream lines(ReadFile(entry.path()));
          Records& records = state[name];
          for (std::string line; std::getline(lines, line);) records.push_back(line);
        }
        if (seed == Seed::Document && name == "d.kyr") state[name] = DocumentTree(entry.path());
        if (!IsScratch(name) && name[0] != '.' && !name.ends_with(".py"))
          state["(files)"].push_back(name);
      }
      std::sort(state["(files)"].begin(), state["(files)"].end());
    }
    return states;
  }

  static Records DocumentTree(const std::string& file) {
    try {
      Records tree;
      std::vector<std::string> streams{"gsf", "cat", file};
      for (const auto& [member, kind] : GsfList(file)) {
        tree.push_back(member + " " + kind);
        if (kind[0] == 'f' && kind != "f 0") streams.push_back(member);
      }
      tree.push_back(streams.size() > 3 ? OutputOf(streams) : "");
      return tree;
    } catch (const std::exception& e) {
      return {"(unreadable) " + std::string(e.what())};
    }
  }

  // What a fresh connection sees of the folder: each table it lists, with its live rows, or
  // what it refused.
  std::vector<std::string> FreshView(Seed seed, const std::string& path) {
    std::vector<std::string> view;
    if (seed == Seed::Document) {
      QwRef<KyrDatabase> database(environment->OpenDatabase(path + "/d.kyr"));
      if (!database) return {"document refused: " + environment->Status().GetMessage()};
      view.push_back(database->Title());
      for (std::uint16_t i = 0; i < database->GetObjectCount(DBObject::Query); ++i)
        view.push_back(database->GetObjectName(DBObject::Query, i));
      database->Close();
    }
    Trial s(path, environment.get());
    if (!s.Connect(seed == Seed::Text ? kText : kDbase)) return {"refused: " + s.message};
    const std::uint16_t count = s.connection->GetTableCount();
    std::vector<std::string> names;
    for (std::uint16_t i = 0; i < count; ++i) names.push_back(s.connection->GetTableName(i));
    for (const std::string& name : names) {
      s.result.clear();
      const bool read = ReadAll(s, "SELECT * FROM " + s.connection->QuoteTableName(name));
      view.push_back(
          name + (read ? ": " + std::to_string(std::count(s.result.begin(), s.result.end(), '\n')) +
                             " rows"
                       : ": " + std::string(s.message)));
    }
    s.connection->Close();
    return view;
  }

  std::vector<std::string> ExpectedView(Seed seed, const State& state,
                                        const std::vector<std::string>& documentPart) {
    std::vector<std::string> view = documentPart;
    for (const auto& [name, records] : state) {
      if (name == "d.kyr" || name == "(files)") continue;
      const std::string table = seed == Seed::Text ? name.substr(0, name.size() - 4) : name;
      const std::size_t rows =
          seed == Seed::Text
              ? records.size() - 1
              : std::count_if(records.begin(), records.end(),
                              [](const std::string& r) { return r.empty() || r[0] != '*'; });
      view.push_back(table + ": " + std::to_string(rows) + " rows");
    }
    return view;
  }

  void Report(const Operation& op, const std::string& how, std::uint64_t n, const std::string& what,
              const Outcome& outcome, const std::string& detail) {
    const std::string key = std::string(op.name) + " | " + how + " | " + what;
    Finding& finding = findings_[key];
    if (finding.runs++ == 0) {
      finding.first = n;
      finding.message = outcome.message;
      finding.detail = detail;
    }
  }

  // Every fault of the plan in the operation: each kind of call failing with each error, then
  // the process killed.
  void Sweep(const Operation& op, const Plan& plan) {
    // Without a fault: the state after, what it reads, and how many calls of each kind it makes.
    const std::string beforePath = RunDir(op);
    ASSERT_TRUE(RunOnce(op, beforePath, {}, false).done) << op.name << " cannot be readied";
    const std::string afterPath = RunDir(op);
    const Outcome clean = RunOnce(op, afterPath, {.calls = sys::kAllSystemCalls, .nth = 0});
    ASSERT_TRUE(clean.done) << op.name << " fails without a fault: " << clean.message;
    // Readying a document and closing it stores what it learnt of its source, so the seed's own
    // state counts as the state before, too.
    const std::vector<State> ends = States(op.seed, {beforePath, afterPath, RunDir(op)});
    const State& before = ends[0];
    const State& after = ends[1];
    const State& seed = ends[2];
    ASSERT_EQ(before != after, op.changes) << op.name;
    const std::vector<std::string> viewBefore = FreshView(op.seed, beforePath);
    const std::vector<std::string> viewAfter = FreshView(op.seed, afterPath);
    ASSERT_EQ(viewBefore, ExpectedView(op.seed, before, DocumentPart(op, viewBefore)));
    ++operations_;

    struct Run {
      std::string path;
      std::string how;
      std::uint64_t n;
      bool kill;
      bool retry;
      Outcome outcome;
    };
    std::vector<Run> runs;
    const auto strike = [&](const sys::FaultPlan& fault, const std::string& how, std::uint64_t n,
                            bool retry) {
      const std::string path = RunDir(op);
      runs.push_back(
          {path, how, n, fault.action == sys::FaultAction::Kill, retry, RunOnce(op, path, fault)});
      ++faults_;
      return runs.back().outcome;
    };
    const auto sampled = [&](const std::string& what, std::uint64_t total,
                             const std::function<void(std::uint64_t)>& each) {
      const std::uint64_t first = plan.step == 1 ? 1 : 1 + Mix(plan.seed, what) % plan.step;
      for (std::uint64_t n = first; n <= total; n += plan.step) each(n);
    };
    for (const CallKind& kind : kCallKinds) {
      if (!plan.full && IsKnownGap(op, kind.name)) continue;
      if (plan.only && std::strcmp(plan.only, kind.name) != 0) continue;
      const Outcome counting = RunOnce(op, RunDir(op), {.calls = kind.call, .nth = 0});
      const std::uint64_t total = counting.counted;
      if (total == 0) continue;
      std::vector<DiskError> errors(std::begin(kDiskErrors), std::end(kDiskErrors));
      if (!plan.full) errors = {kDiskErrors[Mix(plan.seed, std::string(op.name) + kind.name) % 3]};
      for (const DiskError& error : errors)
        sampled(std::string(op.name) + kind.name + error.name, total, [&](std::uint64_t n) {
          strike({.calls = kind.call, .nth = n, .error = error.error},
                 std::string(kind.name) + " " + error.name, n, false);
        });
      if (kind.retried)
        sampled(std::string(op.name) + kind.name + "EINTR", total, [&](std::uint64_t n) {
          strike({.calls = kind.call, .nth = n, .error = EINTR}, std::string(kind.name) + " EINTR",
                 n, true);
        });
    }
    if (!plan.only && (plan.full || !IsKnownGap(op, "kill")))
      sampled(std::string(op.name) + "kill", clean.counted, [&](std::uint64_t n) {
        strike({.calls = sys::kAllSystemCalls, .nth = n, .action = sys::FaultAction::Kill}, "kill",
               n, false);
      });

    std::vector<std::string> paths;
    for (const Run& run : runs) paths.push_back(run.path);
    // The library's own opening comes first after a kill: it puts back the rows of a statement
    // cut short. The other readers look at what it leaves.
    for (const Run& run : runs)
      if (run.kill && op.seed != Seed::Text) OpenEveryTable(run.path);
    const std::vector<State> states = States(op.seed, paths);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Run& run = runs[i];
      const Outcome& outcome = run.outcome;
      const State& now = states[i];
      std::string detail;
      const auto report = [&](const std::string& what) {
        Report(op, run.how, run.n, what, outcome, detail);
      };
      if (std::getenv("KYR_SWEEP_DETAIL"))
        detail = "\n  from before:" + Difference(before, now) +
                 "\n  from the seed:" + Difference(seed, now) +
                 "\n  from after:" + Difference(after, now) + "\n  result: " + outcome.result +
                 "\n  clean result: " + clean.result;
      if (outcome.message.rfind("(not readied)", 0) == 0) {
        report("could not be readied without a fault");
        continue;
      }
      if (outcome.message.rfind("threw", 0) == 0) report(outcome.message.substr(0, 40));
      const bool isBefore = now == before || now == seed;
      const bool isAfter = now == after;
      if (run.kill) {
        // A kill may leave files beside the tables (scratch files, second names); the tables
        // themselves are the state before or after.
        const auto tables = [](State state) {
          state.erase("(files)");
          return state;
        };
        const bool tablesBefore = tables(now) == tables(before) || tables(now) == tables(seed);
        const Records& files = now.at("(files)");
        if (std::any_of(files.begin(), files.end(),
                        [](const std::string& f) { return f.ends_with(".jnl"); }))
          report("a journal stays after the table was opened again");
        const bool tablesAfter = tables(now) == tables(after);
        if (!outcome.killed && !outcome.done) report("failed without a fault");
        if (outcome.done && !tablesAfter) report("reported success without the state after");
        if (!tablesBefore && !tablesAfter && !op.mixesFields &&
            !(op.rebuilds && WholeUnderScratch(run.path, before, after)))
          report("a kill left neither the state before nor the state after");
        if (tablesBefore || tablesAfter) {
          const std::vector<std::string> view = FreshView(op.seed, run.path);
          for (const std::string& v : view) detail += "\n  fresh: " + v;
          if (view != (tablesAfter ? viewAfter : viewBefore))
            report("a kill left files that a fresh connection does not read as the readers do");
        }
        continue;
      }
      if (run.retry && !outcome.done) report("an interrupted call was not retried");
      if (outcome.done) {
        if (outcome.result != clean.result) report("reported success without all its result");
        if (!isAfter && !(run.how.rfind("unlink", 0) == 0 && StraysOnly(now, after)))
          report("reported success without the state after");
      } else {
        if (outcome.code == KyrStatusCode::Success ||
            outcome.code == KyrStatusCode::SuccessWithInfo)
          report("reported failure with a success status");
        if (!isBefore && !(op.rebuilds && isAfter))
          report(isAfter ? "reported failure but made the change"
                         : "a failure left neither the state before nor the state after");
      }
      if (!isBefore && !isAfter) continue;
      const std::vector<std::string> view = FreshView(op.seed, run.path);
      if (view != (isAfter ? viewAfter : viewBefore)) {
        for (const std::string& v : view) detail += "\n  fresh: " + v;
        const bool scratch = std::any_of(view.begin(), view.end(),
                                         [](const std::string& v) { return IsScratch(v); });
        report(scratch ? "a fresh connection lists a scratch file as a table"
                       : "a fresh connection does not read the files as the readers do");
      }
      if (op.seed != Seed::Text) {
        for (const auto& [table, records] : now) {
          if (table == "d.kyr" || table == "(files)") continue;
          for (const std::string& index : IndexesOutOfStep(
                   environment->OpenConnection(std::string(kDbase) + ";DSN=" + run.path), table,
                   records))
            if (outcome.done || outcome.message.find(index) == std::string::npos)
              report("index " + index + " is out of step and no status names it");
        }
      }
    }
    std::error_code ignored;
    for (const Run& run : runs) std::filesystem::remove_all(run.path, ignored);
  }

  // Whether the state is `after` but for files beside the tables, of no table of their own: what
  // a change that succeeded leaves where the system refused to delete a file.
  static bool StraysOnly(State now, State after) {
    const Records files = now["(files)"];
    const Records wanted = after["(files)"];
    now.erase("(files)");
    after.erase("(files)");
    Records strays;
    std::set_difference(files.begin(), files.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(strays));
    return now == after &&
           std::includes(files.begin(), files.end(), wanted.begin(), wanted.end()) &&
           std::none_of(strays.begin(), strays.end(),
                        [](const std::string& f) { return f.ends_with(".dbf"); });
  }

  std::vector<std::string> DocumentPart(const Operation& op, const std::vector<std::string>& view) {
    if (op.seed != Seed::Document) return {};
    std::vector<std::string> part;
    for (const std::string& v : view)
      if (v.find(": ") == std::string::npos) part.push_back(v);
    return part;
  }

  // Whether the old table or the new one is whole under a scratch name, as between the renames
  // of a rebuild.
  bool WholeUnderScratch(const std::string& path, const State& before, const State& after) {
    if (!before.count("t")) return false;
    for (const auto& [name, records] : judged_[path].tables)
      if (IsScratch(name) &&
          (records == before.at("t") || (after.count("t") && records == after.at("t"))))
        return true;
    return false;
  }

  // The lines that `now` lacks (-) and adds (+) against `then`.
  static std::string Difference(const State& then, const State& now) {
    std::string text;
    std::set<std::string> names;
    for (const auto& [name, records] : then) names.insert(name);
    for (const auto& [name, records] : now) names.insert(name);
    for (const std::string& name : names) {
      const Records a = then.count(name) ? then.at(name) : Records{};
      const Records b = now.count(name) ? now.at(name) : Records{};
      if (a == b) continue;
      text +=
          "\n    " + name + (then.count(name) ? "" : " (new)") + (now.count(name) ? "" : " (gone)");
      for (const std::string& r : a)
        if (std::find(b.begin(), b.end(), r) == b.end()) text += "\n      - " + r.substr(0, 60);
      for (const std::string& r : b)
        if (std::find(a.begin(), a.end(), r) == a.end()) text += "\n      + " + r.substr(0, 60);
    }
    return text;
  }

  struct Finding {
    std::uint64_t runs = 0;
    std::uint64_t first = 0;
    std::string message;
    std::string detail;
  };

  std::map<std::string, std::string> dbase_, text_, document_;
  TempDir runs_;
  int runCount_ = 0;
  std::size_t operations_ = 0;
  std::uint64_t faults_ = 0;
  std::map<std::string, Finding> findings_;
  std::map<std::string, Folder> judged_;
};

TEST_F(FileSweep, EveryFaultLeavesTheStateBeforeOrAfterAndSaysSo) {
  const Plan plan = PlanFromEnvironment();
  const auto started = std::chrono::steady_clock::now();
  std::size_t skipped = 0;
  const char* only = std::getenv("KYR_SWEEP_ONLY");
  for (const Operation& op : Operations()) {
    if (only && std::string(op.name).find(only) == std::string::npos) continue;
    if (plan.deadline && std::chrono::steady_clock::now() > *plan.deadline) {
      ++skipped;
      continue;
    }
    SCOPED_TRACE(op.name);
    Sweep(op, plan);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << (plan.full ? "full sweep"
                          : "sample (n in steps of " + std::to_string(plan.step) + ")")
            << ": " << operations_ << " operations swept, " << faults_ << " faults injected, "
            << findings_.size() << " findings, " << seconds << " s\n";
  if (skipped) std::cout << skipped << " operations not swept: out of time\n";
  for (const auto& [key, finding] : findings_) {
    std::cout << "finding: " << key << " (" << finding.runs << " runs, first at call "
              << finding.first << "): " << finding.message << finding.detail << "\n";
    ADD_FAILURE() << key << ", first at call " << finding.first << ": " << finding.message;
  }
}

// What the sweep found, each where it showed, with every n and every error.
TEST_F(FileSweep, Findings) {
  struct Case {
    const char* finding;
    const char* operation;
    const char* call;
  };
  for (const Case& c : {
           Case{"a failed save wrote back an empty directory of the document's root when it was "
                "closed",
                "save a document", "write"},
           Case{"a stored query renamed in a failed save lost the root's directory",
                "rename a stored query", "rename"},
           Case{"a create whose memo file failed half-way left that memo file", "create a table",
                "truncate"},
           Case{"a drop that could not read the index list left the index files and said it "
                "had dropped the table",
                "drop a table", "read"},
           Case{"a scratch index name that could not be made failed a pack with a success "
                "status",
                "pack", "open"},
           Case{"a title that could not be read became the file's name, and a list of stored "
                "objects that could not be read became empty, and opening succeeded",
                "open a document", "read"},
           Case{"a memo file that was there but could not be opened or read opened the table "
                "with NULL memos, and the read succeeded",
                "read the rows and memos", "open"},
           Case{"a statement that failed on a later row kept the earlier rows' changes",
                "update rows", "write"},
           Case{"a statement that failed on a later row kept the earlier rows' deletions, and "
                "taking them back left one index without their keys",
                "delete rows", "write"},
           Case{"a statement that could not read a later row's memo kept the earlier rows' "
                "deletions",
                "delete rows", "read"},
       }) {
    SCOPED_TRACE(c.finding);
    Plan plan;
    plan.full = true;
    plan.only = c.call;
    for (const Operation& op : Operations())
      if (std::string(op.name) == c.operation) Sweep(op, plan);
  }
  for (const auto& [key, finding] : findings_)
    ADD_FAILURE() << key << ", first at call " << finding.first << ": " << finding.message;
}

}  // namespace
}  // namespace kyr::test
