// Times Kyr through its public interface beside a peer doing the same work.
//
//   bench make FOLDER ROWS     writes the tables: dbf/t.dbf (shapelib), csv/t.csv, t.sqlite
//   bench run FOLDER [CASE...] runs the cases over FOLDER/full and FOLDER/small
//   bench scan-memory DBF_FOLDER  (the child of memory_scan) scans a table forward only
//
// Each case runs both sides once to warm the cache, then in seven rounds, Kyr first in one
// round and the peer first in the next. Its figure is the median of the rounds' ratios, judged
// against its limit; the lowest and highest of them follow as its spread. Every round compares
// the checksums: a mismatch fails the run. One line a case: its name, the median time of each
// side, the figure, its limit and the spread. The servers of the ODBC and JDBC cases come
// from the environment: KYR_BENCH_ODBC_DSN (the ODBC data source of the PostgreSQL table) and
// KYR_BENCH_JAVA_CP (the class path of H2 and of the Java peer).
#include <shapefil.h>
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/index.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/encoding.h"
#include "peers.h"
#include "rows.h"

namespace kyr::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An odd count, so Median picks the ratio of one real round and not a mean. With the warm-up
// round, each side's work runs eight times.
constexpr int kRounds = 7;
constexpr int kLookups = 10000;
// Lookups made outside the time on a freshly built index, to show that both sides find the same
// rows through their table afterwards.
constexpr int kIndexChecks = 100;
// The order matters: AddRow reads these columns by position, and KyrInsert numbers its parameters
// after them.
constexpr const char* kColumns = "ID, T1, T2, NUM, DT, FLAG";

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Making the data.

void MakeDbf(const fs::path& path, std::int64_t rows) {
  DBFHandle dbf = DBFCreateEx(path.c_str(), "LDID/87");
  if (!dbf) Fail("shapelib cannot create " + path.string());
  // The order of these calls gives the fields the numbers 0 to 5, which the writes below and
  // ShapelibScan use in place of names.
  DBFAddField(dbf, "ID", FTInteger, 8, 0);
  DBFAddField(dbf, "T1", FTString, 25, 0);
  DBFAddField(dbf, "T2", FTString, 25, 0);
  DBFAddField(dbf, "NUM", FTDouble, 12, 2);
  DBFAddNativeFieldType(dbf, "DT", 'D', 8, 0);
  DBFAddNativeFieldType(dbf, "FLAG", 'L', 1, 0);
  for (std::int64_t id = 1; id <= rows; ++id) {
    const RowData row = MakeRow(id);
    // shapelib counts records from 0 while ids start at 1, so id 1 goes to record 0.
    const int record = static_cast<int>(id - 1);
    DBFWriteIntegerAttribute(dbf, record, 0, static_cast<int>(row.id));
    DBFWriteStringAttribute(dbf, record, 1, row.t1.c_str());
    DBFWriteStringAttribute(dbf, record, 2, row.t2.c_str());
    // The amount is generated as whole cents and stored with two decimals: 1205 becomes 12.05.
    DBFWriteDoubleAttribute(dbf, record, 3, static_cast<double>(row.cents) / 100);
    // The day is one number in YYYYMMDD form, so its eight digits are already what the date field
    // stores.
    std::string day = std::to_string(row.day);
    DBFWriteAttributeDirectly(dbf, record, 4, day.data());
    DBFWriteLogicalAttribute(dbf, record, 5, row.flag ? 'T' : 'F');
  }
  // Closing writes out the last record and the final header; until then the file is not complete.
  DBFClose(dbf);
}

// Splits the numbers by integer division: 1205 cents become 12.05, where %02 keeps the zero, and
// day 20240307 becomes 2024-03-07. The cents must not be negative. The texts go in without quotes,
// so they must hold no comma, quote or line break. ImportedTexts relies on the two decimals and on
// the flag being 1 or 0.
std::string CsvLine(const RowData& row) {
  char number[32], day[16];
  std::snprintf(number, sizeof number, "%lld.%02lld", static_cast<long long>(row.cents / 100),
                static_cast<long long>(row.cents % 100));
  std::snprintf(day, sizeof day, "%04u-%02u-%02u", row.day / 10000, row.day / 100 % 100,
                row.day % 100);
  return std::to_string(row.id) + ',' + row.t1 + ',' + row.t2 + ',' + number + ',' + day + ',' +
         (row.flag ? '1' : '0') + '\n';
}

void MakeCsv(const fs::path& path, std::int64_t rows) {
  // Binary mode keeps the line ends as written, a bare newline on any platform.
  std::ofstream out(path, std::ios::binary);
  out << "id,t1,t2,num,dt,flag\n";
  for (std::int64_t id = 1; id <= rows; ++id) out << CsvLine(MakeRow(id));
  // A stream stays failed once opening or writing has failed, so the loop needs no test of its
  // own.
  if (!out) Fail("cannot write " + path.string());
}

void MakeSqlite(const fs::path& path, std::int64_t rows) {
  // CREATE TABLE would fail on a table left by an earlier run. Removing a file that does not exist
  // is no error.
  fs::remove(path);
  SqlitePeer db(path);
  db.Exec("CREATE TABLE t (id INTEGER, t1 TEXT, t2 TEXT, num REAL, dt INTEGER, flag INTEGER)");
  db.Insert(rows);
}

// Fills one data folder. Run needs two of them, full and small, so the make command is called once
// for each.
void Make(const fs::path& folder, std::int64_t rows) {
  fs::create_directories(folder / "dbf");
  fs::create_directories(folder / "csv");
  MakeDbf(folder / "dbf" / "t.dbf", rows);
  MakeCsv(folder / "csv" / "t.csv", rows);
  MakeSqlite(folder / "t.sqlite", rows);
  // Written after the tables, as RowsIn takes this count for the number of rows in all of them.
  std::ofstream(folder / "rows") << rows << '\n';
}

// Kyr's side.

/// A cursor reference that releases its cursor.
struct HeldCursor {
  // Takes one reference and gives it back in the destructor. Pass it by reference: a copy would
  // release the cursor again without having added a reference of its own.
  explicit HeldCursor(KyrCursor* c) : cursor(c) {
    if (!cursor) Fail("no cursor");
    cursor->AddRef();
  }
  ~HeldCursor() { cursor->ReleaseRef(); }
  KyrCursor* operator->() const { return cursor; }
  KyrCursor* cursor;
};

// Takes the string straight out of the value where there is one and converts other types to text.
// The checksum gets UTF-16 here and bytes from the peers, so the two must count the same for equal
// text.
void AddText(const ODbVariant& value, Checksum& sum) {
  const XaqAny& any = value.getValue();
  if (any.getTypeClass() == TypeClass::String)
    sum.Text(std::u16string_view(any.getString()));
  else
    sum.Text(std::u16string_view(value.toString()));
}

/// Adds row (id, t1, t2, num, dt, flag) from column 1 on.
void AddRow(const ODbRow& row, Checksum& sum) {
  // Columns count from 1 here. The id comes as a double, which holds whole numbers exactly up to
  // 2^53.
  sum.Integer(static_cast<std::int64_t>(row[1]->toDouble()));
  AddText(*row[2], sum);
  AddText(*row[3], sum);
  // Whole cents are compared, so that two sides whose doubles differ in the last bits still agree
  // on the amount.
  sum.Integer(CentsOf(row[4]->toDouble()));
  sum.Integer(row[5]->toDate().GetDate());
  sum.Integer(row[6]->toBOOL());
  sum.EndRow();
}

// Does not return, so callers may use a pointer right after testing it for null and calling this.
[[noreturn]] void FailOn(const KyrStatus& status, const std::string& what) {
  Fail(what + ": " + status.GetSQLState() + " " + status.GetMessage());
}

// For queries read once from front to back. The cursors of KyrInsert and growth_scroll are made
// with options 0 instead, since one writes and the other moves backwards.
const CursorOptions kForward{CursorOption::ReadOnly, CursorOption::ForwardOnly};

/// Reads every row of a query; `rowOf` adds one row to the checksum.
Checksum KyrQuery(KyrConnection& connection, const std::string& sql,
                  CursorOptions options = kForward,
                  const std::function<void(const ODbRow&, Checksum&)>& rowOf = AddRow) {
  HeldCursor cursor(connection.CreateCursor(1, options.ToBits()));
  // Open may also return false with NoData. That is no failure: the loop below then finds the
  // cursor at its end, and the result is a checksum of no rows.
  if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep) &&
      cursor->Status().GetCode() != KyrStatusCode::NoData)
    FailOn(cursor->Status(), sql);
  Checksum sum;
  // After Open the cursor already stands on the first row, so the row is read before the first
  // Move.
  for (bool onRow = !cursor->IsEOF(); onRow; onRow = cursor->Move(KyrCursorPosition::Next, 1))
    rowOf(*cursor->GetCurrentRow(), sum);
  // Move returns false at the end of the rows and on an error alike. Only the status tells them
  // apart, and without this test a scan that broke off would pass for a short table.
  if (cursor->Status().GetCode() == KyrStatusCode::Error) FailOn(cursor->Status(), sql);
  return sum;
}

// Holds the environment and remembers each connection opened through it. The sides of a case keep
// plain pointers to these connections, so CloseAll may run only when the case is done with them.
class Kyr {
 public:
  KyrConnection& Open(const std::string& connectString) {
    KyrConnection* connection = environment_->OpenConnection(connectString);
    if (!connection) FailOn(environment_->Status(), connectString);
    opened_.push_back(connection);
    return *connection;
  }
  /// Closes what the last case opened, so that no table of it is held open, for writing or
  /// not, while the next case runs.
  void CloseAll() {
    // Some cases close a connection themselves in their preparation and open another, so closed
    // ones can be in the list and are skipped.
    for (KyrConnection* connection : opened_)
      if (connection->IsOpenBitSet()) connection->Close();
    opened_.clear();
  }

 private:
  KyrEnvironmentRef environment_;
  std::vector<KyrConnection*> opened_;
};

// The data source is the folder, not the file: t.dbf inside it is then the table t of the queries.
std::string DbfConnect(const fs::path& folder) {
  return "TYP=DBF;DSN=" + folder.string() + ";CHARSET=ANSI";
}

/// A fresh copy of a table folder's dBase file, without indexes.
fs::path CopyTable(const fs::path& from, const fs::path& to) {
  // Deletes all that is in the target, including index files of the round before. So the target
  // must be a scratch folder, and a connection to it must be closed first.
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy_file(from / "t.dbf", to / "t.dbf");
  return to;
}

// Builds an index over ID in three steps: get an index object from the table, give it its key
// column, then call Update, whose result tells whether the index was made. The key has to be in
// place before Update.
void KyrCreateIndex(KyrConnection& connection, const char* name) {
  KyrTable* table = connection.OpenTable("t");
  if (!table) FailOn(connection.Status(), "open t");
  KyrIndex* index = table->CreateIndex(name);
  if (!index) FailOn(table->Status(), "create index");
  KyrColumn* key = table->GetColumns()->Find("ID");
  if (!key) Fail("t has no ID");
  // The index receives a clone, so the column in the table's own list is left where it is.
  index->GetColumns()->Append(ODbRef<KyrColumn>(key->Clone()));
  if (!index->Update()) FailOn(index->Status(), "create index");
}

// Prepares the query once and opens the same cursor again for each id. The ids come from LookupId,
// as in SqlitePeer::Lookups, so both sides look for the same ids in the same order and their
// checksums can be compared.
Checksum KyrLookups(KyrConnection& connection, std::int64_t rows, int count) {
  HeldCursor cursor(connection.CreateCursor(1, kForward.ToBits()));
  const std::string sql = std::string("SELECT ") + kColumns + " FROM t WHERE ID = ?";
  if (!cursor->Prepare(sql, false)) FailOn(cursor->Status(), sql);
  Checksum sum;
  for (int i = 0; i < count; ++i) {
    // Passed on by address below; it stays in scope until the query has run and its rows are read.
    const double id = static_cast<double>(LookupId(i, rows));
    (*cursor->GetParameterRow())[1]->set(&id, Double_getReflection());
    if (!cursor->Open() && cursor->Status().GetCode() != KyrStatusCode::NoData)
      FailOn(cursor->Status(), sql);
    // Reads as many rows as the id yields rather than just one, so a row found twice would change
    // the checksum.
    for (bool onRow = !cursor->IsEOF(); onRow; onRow = cursor->Move(KyrCursorPosition::Next, 1))
      AddRow(*cursor->GetCurrentRow(), sum);
  }
  return sum;
}

// Makes an empty table with the columns, lengths and decimals that MakeDbf gives its file. Keep
// the two alike, so that the inserted rows read back like the generated ones.
void KyrCreateTable(KyrConnection& connection) {
  KyrTable* table = connection.CreateTable("t");
  if (!table) FailOn(connection.Status(), "create t");
  struct Column {
    const char* name;
    KyrDatabaseType type;
    std::uint32_t length;
    std::uint16_t scale;
  };
  // The first entry spells out its type because the element type of the list is deduced from it;
  // the bare braces after it could not supply one.
  for (const Column& c : {Column{"ID", KyrDatabaseType::Decimal, 8, 0},
                          {"T1", KyrDatabaseType::Char, 25, 0},
                          {"T2", KyrDatabaseType::Char, 25, 0},
                          {"NUM", KyrDatabaseType::Decimal, 12, 2},
                          {"DT", KyrDatabaseType::Date, 8, 0},
                          {"FLAG", KyrDatabaseType::Bit, 1, 0}})
    table->GetColumns()->Append(ODbRef<KyrColumn>(connection.CreateColumn(
        c.name, c.type, c.length, c.scale, ColumnFlags{ColumnFlag::Nullable})));
  if (!table->Update()) FailOn(table->Status(), "create t");
}

// Prepares one INSERT and opens the cursor once for each row with new parameter values.
void KyrInsert(KyrConnection& connection, std::int64_t rows) {
  HeldCursor cursor(connection.CreateCursor(1, 0));
  const std::string sql = std::string("INSERT INTO t (") + kColumns + ") VALUES (?, ?, ?, ?, ?, ?)";
  if (!cursor->Prepare(sql, false)) FailOn(cursor->Status(), sql);
  // Fetched once after Prepare and filled anew for each row; parameter 1 belongs to the first name
  // in kColumns.
  ODbRow& parameters = *cursor->GetParameterRow();
  for (std::int64_t id = 1; id <= rows; ++id) {
    const RowData row = MakeRow(id);
    const double number = static_cast<double>(row.id);
    const double amount = static_cast<double>(row.cents) / 100;
    // Each byte becomes one UTF-16 unit, which is right for ASCII text only.
    const wum::OUString t1(row.t1.begin(), row.t1.end());
    const wum::OUString t2(row.t2.begin(), row.t2.end());
    const Date day(row.day);
    const bool flag = row.flag;
    // The parameters are set from the addresses of this round's locals, which all live until Open
    // has run at the end of the round.
    parameters[1]->set(&number, Double_getReflection());
    parameters[2]->set(&t1, OUString_getReflection());
    parameters[3]->set(&t2, OUString_getReflection());
    parameters[4]->set(&amount, Double_getReflection());
    parameters[5]->set(&day, Date_getReflection());
    parameters[6]->set(&flag, BOOL_getReflection());
    // Here any false result ends the run; NoData is not let through as it is for queries.
    if (!cursor->Open()) FailOn(cursor->Status(), sql);
  }
}

// The cases.

struct Timed {
  // Set by Time, or for the Java peer taken from its reply.
  double seconds = 0;
  Checksum sum;
};

// The work adds up its own checksum, so that effort is part of the time on both sides.
Timed Time(const std::function<Checksum()>& work) {
  const Clock::time_point start = Clock::now();
  Timed timed;
  timed.sum = work();
  timed.seconds = Since(start);
  return timed;
}

/// One side of a case: a preparation outside the time, then the timed work.
struct Side {
  // Empty by default so that RunCase can call it without a test. A case has to set `run`, while
  // `check` may stay unset and is tested before use.
  std::function<void()> prepare = [] {};
  std::function<Timed()> run;
  /// A check outside the time after the last round, when the work's own result tells nothing.
  std::function<Checksum()> check;
};

// For work that can be repeated as it is and whose own checksum proves the result, so that no
// separate check is needed.
Side Simple(
    std::function<Checksum()> work, std::function<void()> prepare = [] {}) {
  Side side;
  side.prepare = std::move(prepare);
  side.run = [work] { return Time(work); };
  return side;
}

// Ratio divides Kyr's time by the peer's and compares their checksums. Growth divides the time on
// the large table by that on the small one, both Kyr's. Memory is a size in MB and does not go
// through RunCase.
enum class Figure { Ratio, Growth, Memory };

// Holds functions that make the sides, not the sides themselves. Connections, indexes and servers
// are thus needed only for cases that are really run.
struct Case {
  const char* name;
  Figure figure;
  double limit;
  std::function<Side()> ours;
  std::function<Side()> peer;  ///< for growth, the same work on the small table
};

void Print(const char* name, const std::string& ours, const std::string& peer, double figure,
           double limit, const std::string& spread = "") {
  // A figure equal to the limit still passes: 0.5 at a limit of 0.5 is fine, 0.512 gets the OVER
  // mark. The mark is only printed; it does not change the exit code.
  std::printf("%-16s %12s %12s %8.3f  (at most %g)%s%s\n", name, ours.c_str(), peer.c_str(), figure,
              limit, spread.c_str(), figure <= limit ? "" : "  OVER");
  // Shows the line as soon as its case ends, also when the output goes to a pipe or a file.
  std::fflush(stdout);
}

/// The middle of `values`, or the mean of the two middle ones.
double Median(std::vector<double> values) {
  // Sorts its own copy, so the caller's order is kept. 0.4, 0.9, 0.5 give 0.5; 1, 2, 3, 4 give
  // 2.5. The list must not be empty.
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f s", seconds);
  return text;
}

void Mismatch(const char* name, const Checksum& a, const Checksum& b) {
  Fail(std::string(name) + ": checksums differ: " + std::to_string(a.Value()) + " over " +
       std::to_string(a.Rows()) + " rows against " + std::to_string(b.Value()) + " over " +
       std::to_string(b.Rows()) + " rows");
}

// The row count is compared too, beside the checksum value.
bool Same(const Checksum& a, const Checksum& b) {
  return a.Value() == b.Value() && a.Rows() == b.Rows();
}

// Makes both sides, runs them in alternating order, then prints the medians. For a growth case
// `ours` is the large table and `peer` the small one. A side's preparation runs before each of its
// runs, the warm-up included.
void RunCase(const Case& c) {
  Side ours = c.ours();
  Side peer = c.peer();
  Side* sides[2] = {&ours, &peer};
  Checksum sums[2];
  std::vector<double> times[2];
  std::vector<double> ratios;
  // The first run of each side warms the cache and counts for nothing but its checksum.
  for (int round = -1; round < kRounds; ++round) {
    double seconds[2] = {0, 0};
    for (int turn = 0; turn < 2; ++turn) {
      // In round 0, s is 0 then 1, so ours goes first; in round 1 it is 1 then 0. Round -1 counts
      // as odd, since -1 % 2 is -1 in C++, so the peer starts the warm-up.
      const int s = round % 2 == 0 ? turn : 1 - turn;
      sides[s]->prepare();
      const Timed timed = sides[s]->run();
      // Compares a run with the same side's run before it, the first one with the warm-up. This
      // catches a side whose result changes from round to round.
      if (round >= 0 && !Same(timed.sum, sums[s])) Mismatch(c.name, timed.sum, sums[s]);
      sums[s] = timed.sum;
      seconds[s] = timed.seconds;
    }
    if (round < 0) continue;
    times[0].push_back(seconds[0]);
    times[1].push_back(seconds[1]);
    // Both times come from the same round, so a machine that slows down for a while affects both
    // parts of the ratio. 0.2 s against 0.4 s gives 0.5.
    ratios.push_back(seconds[0] / seconds[1]);
  }
  // Replaces the checksum of the last run, which is empty for cases that build or change
  // something. It sees the state which the last round left behind.
  if (ours.check) sums[0] = ours.check();
  if (peer.check) sums[1] = peer.check();
  // A growth case's sides read tables of different sizes; each judged its own rows.
  if (c.figure == Figure::Ratio && !Same(sums[0], sums[1])) Mismatch(c.name, sums[0], sums[1]);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  char spread[64];
  std::snprintf(spread, sizeof spread, "  rounds %.3f-%.3f", *low, *high);
  // The figure is the median of the ratios and not the ratio of the two median times, so dividing
  // the printed times can give a slightly different number.
  Print(c.name, Seconds(Median(times[0])), Seconds(Median(times[1])), Median(ratios), c.limit,
        spread);
}

/// The checksum of the generated rows that `keep` lets through, in the order of `before` (the
/// order of their ids without it), as a plain vector judges it.
Checksum Expected(std::int64_t rows, const std::function<bool(const RowData&)>& keep,
                  const std::function<bool(const RowData&, const RowData&)>& before) {
  std::vector<RowData> all;
  for (std::int64_t id = 1; id <= rows; ++id) {
    RowData row = MakeRow(id);
    if (keep(row)) all.push_back(std::move(row));
  }
  // The sort is stable: of two rows with the same key, the one with the lower id stays first.
  if (before) std::stable_sort(all.begin(), all.end(), before);
  Checksum sum;
  for (const RowData& row : all) sum.Row(row);
  return sum;
}

// Reads the count that Make leaves beside the tables; a folder without it has no usable data.
std::int64_t RowsIn(const fs::path& folder) {
  std::ifstream in(folder / "rows");
  std::int64_t rows = 0;
  if (!(in >> rows)) Fail("no data in " + folder.string() + ": run bench make first");
  return rows;
}

// An empty variable counts as unset. The calls stand inside the cases, so a run that leaves out
// ODBC and JDBC needs neither variable.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) Fail(std::string(name) + " is not set");
  return value;
}

int Run(const fs::path& folder, const std::set<std::string>& only, const char* self) {
  const fs::path full = folder / "full";
  const fs::path small = folder / "small";
  // Scratch space for the cases that change tables. The dBase files under full and small are only
  // read or copied, so they serve for later runs too.
  const fs::path work = folder / "work";
  const std::int64_t rows = RowsIn(full);
  const std::int64_t smallRows = RowsIn(small);
  fs::create_directories(work);
  // Declared before the cases, whose functions keep a reference to it.
  Kyr kyr;
  const std::string all = std::string("SELECT ") + kColumns + " FROM t";
  // The bound is kept in cents but NUM holds whole units, hence the division; it loses nothing
  // only if the bound is a multiple of 100.
  const std::string filter = all + " WHERE T2 = '" + kFilterCity + "' AND NUM < " +
                             std::to_string(kFilterCentsBelow / 100);
  const std::string sqliteFilter =
      std::string("SELECT id, t1, t2, num, dt, flag FROM t WHERE t2 = '") + kFilterCity +
      "' AND num < " + std::to_string(kFilterCentsBelow / 100);
  // Each call opens a connection of its own. It is shared because the functions stored in a Side
  // must be copyable, and the database closes when the last of them goes.
  const auto sqlite = [&] { return std::make_shared<SqlitePeer>((full / "t.sqlite").string()); };

  // A growth case: the same work over the large and the small table.
  const auto growth = [&](const char* name,
                          std::function<Side(const fs::path&, std::int64_t)> side) {
    // The full table may take up to fifteen times as long as the small one, so the meaning of the
    // limit depends on the two row counts chosen with make. `side` is a parameter of this lambda,
    // so the inner lambdas must copy it to use it after the return.
    return Case{name, Figure::Growth, 15, [=] { return side(full, rows); },
                [=] { return side(small, smallRows); }};
  };
  const auto sortedByT1 = [](const RowData& a, const RowData& b) { return a.t1 < b.t1; };
  const auto everyRow = [](const RowData&) { return true; };

  // The outer lambdas refer to locals of Run, which outlive the loop over the cases. The inner
  // ones are kept in a Side after the outer has returned, so they copy what was local to it.
  std::vector<Case> cases = {
      {"dbf_scan", Figure::Ratio, 0.5,
       [&] {
         KyrConnection* connection = &kyr.Open(DbfConnect(full / "dbf"));
         return Simple([=] { return KyrQuery(*connection, all); });
       },
       [&] { return Simple([&] { return ShapelibScan((full / "dbf" / "t.dbf").string()); }); }},
      {"dbf_filter", Figure::Ratio, 0.8,
       [&] {
         KyrConnection* connection = &kyr.Open(DbfConnect(full / "dbf"));
         return Simple([=] { return KyrQuery(*connection, filter); });
       },
       [&] {
         auto db = sqlite();
         return Simple([=] { return db->Query(sqliteFilter); });
       }},
      {"dbf_sort", Figure::Ratio, 1.0,
       [&] {
         KyrConnection* connection = &kyr.Open(DbfConnect(full / "dbf"));
         return Simple([=] { return KyrQuery(*connection, all + " ORDER BY T1"); });
       },
       [&] {
         auto db = sqlite();
         return Simple(
             [=] { return db->Query("SELECT id, t1, t2, num, dt, flag FROM t ORDER BY t1"); });
       }},
      {"dbf_index", Figure::Ratio, 1.2,
       [&] {
         // One slot shared by the three functions below: the preparation puts a new connection in
         // it each round, and run and check see that one. A plain pointer copied into each of them
         // would stay null.
         auto connection = std::make_shared<KyrConnection*>(nullptr);
         Side side;
         side.prepare = [=, &kyr] {
           // Closed before CopyTable deletes the folder, since the connection may still have the
           // table's files open.
           if (*connection) (*connection)->Close();
           CopyTable(full / "dbf", work / "index");
           *connection = &kyr.Open(DbfConnect(work / "index"));
         };
         side.run = [=] {
           return Time([=] {
             KyrCreateIndex(**connection, "tid");
             return Checksum();
           });
         };
         // The timed work returns an empty checksum, so the proof comes from here: lookups on the
         // table whose index was built last, compared with those of SQLite.
         side.check = [=] { return KyrLookups(**connection, rows, kIndexChecks); };
         return side;
       },
       [&] {
         auto db = sqlite();
         Side side;
         // The index lives in the database under full and outlasts the round, and even the
         // program. Without the drop, CREATE INDEX would fail the next time.
         side.prepare = [=] { db->Exec("DROP INDEX IF EXISTS tid"); };
         side.run = [=] {
           return Time([=] {
             db->Exec("CREATE INDEX tid ON t (id)");
             return Checksum();
           });
         };
         side.check = [=] { return db->Lookups(rows, kIndexChecks); };
         return side;
       }},
      {"dbf_lookup", Figure::Ratio, 0.8,
       [&] {
         CopyTable(full / "dbf", work / "lookup");
         KyrConnection* connection = &kyr.Open(DbfConnect(work / "lookup"));
         // Built once while the side is made, outside the time. Lookups change nothing, so the
         // rounds need no preparation.
         KyrCreateIndex(*connection, "tid");
         return Simple([=] { return KyrLookups(*connection, rows, kLookups); });
       },
       [&] {
         auto db = sqlite();
         // The index may still be there from dbf_index or an earlier run.
         db->Exec("CREATE INDEX IF NOT EXISTS tid ON t (id)");
         return Simple([=] { return db->Lookups(rows, kLookups); });
       }},
      {"dbf_insert", Figure::Ratio, 2.0,
       [&] {
         auto connection = std::make_shared<KyrConnection*>(nullptr);
         Side side;
         side.prepare = [=, &kyr] {
           if (*connection) (*connection)->Close();
           // Each round starts with an empty table; otherwise the rows of all rounds would pile up
           // and the check would find too many.
           fs::remove_all(work / "insert");
           fs::create_directories(work / "insert");
           *connection = &kyr.Open(DbfConnect(work / "insert"));
           KyrCreateTable(**connection);
         };
         side.run = [=] {
           return Time([=] {
             KyrInsert(**connection, rows);
             return Checksum();
           });
         };
         // Reads the table back after the last round, as inserting gives no checksum of its own.
         side.check = [=] { return KyrQuery(**connection, all); };
         return side;
       },
       [&] {
         auto db = std::make_shared<std::unique_ptr<SqlitePeer>>();
         const fs::path path = work / "insert.sqlite";
         Side side;
         side.prepare = [=] {
           // Closes the old database before its file is removed.
           db->reset();
           fs::remove(path);
           *db = std::make_unique<SqlitePeer>(path.string());
           (*db)->Exec(
               "CREATE TABLE t (id INTEGER, t1 TEXT, t2 TEXT, num REAL, dt INTEGER, flag "
               "INTEGER)");
         };
         side.run = [=] {
           return Time([=] {
             (*db)->Insert(rows);
             return Checksum();
           });
         };
         side.check = [=] { return (*db)->Query("SELECT id, t1, t2, num, dt, flag FROM t"); };
         return side;
       }},
      {"text_scan", Figure::Ratio, 0.35,
       [&] {
         KyrConnection* connection =
             &kyr.Open("TYP=TXT;DSN=" + (full / "csv").string() + ";EXT=csv;HDR=1;DEL=,;DECDEL=.");
         return Simple([=] { return KyrQuery(*connection, all); });
       },
       [&] {
         const fs::path path = work / "import.sqlite";
         const std::string commands =
             ".mode csv\n.import " + (full / "csv" / "t.csv").string() + " t\n";
         Side side;
         // With no table t in the database, .import takes the column names from the first line of
         // the file. Into an existing table it would add that line as a row.
         side.prepare = [=] { fs::remove(path); };
         side.run = [=] {
           // Kept in a variable because the argument list points into it until the program has
           // ended.
           const std::string database = path.string();
           // Ends with a null pointer, and the program's name is not in it: RunProgram puts that
           // in front.
           const char* arguments[] = {"-batch", database.c_str(), nullptr};
           return Time([&] {
             RunProgram("sqlite3", &commands, arguments);
             return Checksum();
           });
         };
         side.check = [=] { return SqlitePeer(path.string()).ImportedTexts(); };
         return side;
       }},
      {"odbc_scan", Figure::Ratio, 1.15,
       [&] {
         // Both sides read table t of the same data source. The make command does not fill it.
         KyrConnection* connection = &kyr.Open("TYP=ODBC;DSN=" + Environment("KYR_BENCH_ODBC_DSN"));
         return Simple(
             [=] { return KyrQuery(*connection, "SELECT id, t1, t2, num, dt, flag FROM t"); });
       },
       [&] {
         auto peer = std::make_shared<OdbcPeer>("DSN=" + Environment("KYR_BENCH_ODBC_DSN"));
         return Simple([=] { return peer->Scan(); });
       }},
      {"jdbc_scan", Figure::Ratio, 2.0,
       [&] {
         // Each side has an H2 database of its own, ours and peer, since an embedded H2 file can
         // be opened by one process at a time. Both must hold the same rows for the checksums to
         // agree.
         KyrConnection* connection = &kyr.Open(
             "TYP=JDBC;JDBCDRV=org.h2.Driver;URL=\"jdbc:h2:" + (folder / "h2" / "ours").string() +
             "\";UID=sa;PWD=");
         return Simple(
             [=] { return KyrQuery(*connection, "SELECT id, t1, t2, num, dt, flag FROM t"); });
       },
       [&] {
         auto peer = std::make_shared<JavaPeer>(Environment("KYR_BENCH_JAVA_CP"),
                                                "jdbc:h2:" + (folder / "h2" / "peer").string());
         Side side;
         // Time is not used here: the seconds come from the Java program's own reply, so starting
         // it and waiting on the pipe do not count.
         side.run = [=] {
           Timed timed;
           timed.sum = peer->Scan(timed.seconds);
           return timed;
         };
         return side;
       }},
      growth("growth_sort",
             [&](const fs::path& at, std::int64_t n) {
               KyrConnection* connection = &kyr.Open(DbfConnect(at / "dbf"));
               Side side = Simple([=] { return KyrQuery(*connection, all + " ORDER BY T1"); });
               // Worked out once while the side is made, so the time holds only the query.
               const Checksum expected = Expected(n, everyRow, sortedByT1);
               side.check = [=] { return expected; };
               // Wraps the timed run with a test against the expected rows, made after the clock
               // has stopped. The old function is copied into the capture first; reading side.run
               // from inside would make it call itself.
               side.run = [=, run = side.run] {
                 Timed timed = run();
                 if (!Same(timed.sum, expected)) Mismatch("growth_sort", timed.sum, expected);
                 return timed;
               };
               return side;
             }),
      growth("growth_distinct",
             [&](const fs::path& at, std::int64_t n) {
               KyrConnection* connection = &kyr.Open(DbfConnect(at / "dbf"));
               // An ordered set, as is `seen` below: both add up the days in rising order, so the
               // query may return them in any order.
               std::set<std::uint32_t> days;
               for (std::int64_t id = 1; id <= n; ++id) days.insert(MakeRow(id).day);
               Checksum expected;
               for (const std::uint32_t day : days) expected.Integer(day), expected.EndRow();
               const auto run = [=] {
                 Checksum sum;
                 std::set<std::uint32_t> seen;
                 // The checksum that KyrQuery returns is left unused; the row function collects
                 // the days itself.
                 KyrQuery(*connection, "SELECT DISTINCT DT FROM t", kForward,
                          [&](const ODbRow& row, Checksum&) {
                            // The set would swallow a day that came twice, so a failed insertion
                            // is what reveals that DISTINCT let a duplicate through.
                            if (!seen.insert(row[1]->toDate().GetDate()).second)
                              Fail("growth_distinct: a day came twice");
                          });
                 for (const std::uint32_t day : seen) sum.Integer(day), sum.EndRow();
                 if (!Same(sum, expected)) Mismatch("growth_distinct", sum, expected);
                 return sum;
               };
               Side side = Simple(run);
               side.check = [=] { return expected; };
               return side;
             }),
      growth("growth_delete",
             [&](const fs::path& at, std::int64_t n) {
               auto connection = std::make_shared<KyrConnection*>(nullptr);
               // The row count in the name keeps the copies of the large and the small table
               // apart, as both are in use during the same case.
               const fs::path copy = work / ("delete-" + std::to_string(n));
               Side side;
               side.prepare = [=, &kyr] {
                 if (*connection) (*connection)->Close();
                 CopyTable(at / "dbf", copy);
                 *connection = &kyr.Open(DbfConnect(copy));
                 // Made before the clock starts, so the timed DELETE works on a table that already
                 // has an index.
                 KyrCreateIndex(**connection, "tid");
               };
               side.run = [=] {
                 return Time([=] {
                   // Deletes the upper half. With n = 1001, n / 2 is 500: rows 1 to 500 stay and
                   // 501 goes. The expected rows below use the same division.
                   const std::string sql = "DELETE FROM t WHERE ID > " + std::to_string(n / 2);
                   if (!(*connection)->ExecuteSQL(sql)) FailOn((*connection)->Status(), sql);
                   return Checksum();
                 });
               };
               const Checksum expected = Expected(
                   n, [n](const RowData& row) { return row.id <= n / 2; }, nullptr);
               side.check = [=] {
                 // Sorted by ID because Expected adds its rows in the order of their ids.
                 const Checksum left = KyrQuery(**connection, all + " ORDER BY ID");
                 if (!Same(left, expected)) Mismatch("growth_delete", left, expected);
                 return left;
               };
               return side;
             }),
      growth("growth_scroll",
             [&](const fs::path& at, std::int64_t n) {
               KyrConnection* connection = &kyr.Open(DbfConnect(at / "dbf"));
               Checksum expected;
               for (std::int64_t id = 1; id <= n; ++id) expected.Row(MakeRow(id));
               // Each row counts twice, first upwards and then downwards: three rows give 1, 2, 3,
               // 3, 2, 1.
               for (std::int64_t id = n; id >= 1; --id) expected.Row(MakeRow(id));
               const auto run = [=] {
                 HeldCursor cursor(connection->CreateCursor(1, 0));
                 cursor->SetCacheSize(100);
                 if (!cursor->Open(all, false, KyrCursor::kKeep, KyrCursor::kKeep))
                   FailOn(cursor->Status(), all);
                 Checksum sum;
                 for (bool on = !cursor->IsEOF(); on; on = cursor->Move(KyrCursorPosition::Next, 1))
                   AddRow(*cursor->GetCurrentRow(), sum);
                 // The first loop has run past the end. Moving to Last lands on the last row,
                 // which is added a second time before Prior goes back. A failed move ends either
                 // loop early, and the comparison below then finds rows missing.
                 for (bool on = cursor->Move(KyrCursorPosition::Last, 0); on;
                      on = cursor->Move(KyrCursorPosition::Prior, 1))
                   AddRow(*cursor->GetCurrentRow(), sum);
                 if (!Same(sum, expected)) Mismatch("growth_scroll", sum, expected);
                 return sum;
               };
               Side side = Simple(run);
               side.check = [=] { return expected; };
               return side;
             }),
      {"memory_scan", Figure::Memory, 20, nullptr, nullptr},
  };

  for (const Case& c : cases) {
    // Without names all cases run; a name that fits no case selects nothing.
    if (!only.empty() && !only.count(c.name)) continue;
    if (c.figure == Figure::Memory) {
      // Scans in a new process, because the peak of this one would include whatever the cases
      // before it had used.
      const std::string command = std::string(self) + " scan-memory " + (full / "dbf").string();
      std::FILE* child = popen(command.c_str(), "r");
      double kib = 0;
      // The number is read first, then pclose waits for the child and gives its exit status. A
      // child whose checksum was wrong ends with 1 and so fails the case.
      if (!child || std::fscanf(child, "%lf", &kib) != 1 || pclose(child) != 0)
        Fail("memory_scan: the scan failed");
      const double mb = kib / 1024;
      char text[32];
      std::snprintf(text, sizeof text, "%.1f MB", mb);
      Print(c.name, text, "-", mb, c.limit);
      continue;
    }
    RunCase(c);
    // RunCase has returned and its sides are gone, so no function still uses these connections.
    kyr.CloseAll();
  }
  return 0;
}

/// The peak resident size of this process in KiB, as the kernel counts it since exec.
long PeakResidentKiB() {
  // The line looks like "VmHWM: 5120 kB". Six characters are cut off, and stol skips the blanks
  // and stops at the unit, giving 5120. The file exists on Linux only.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  Fail("no VmHWM in /proc/self/status");
}

/// The child of memory_scan: a forward-only scan, checked against the generated rows; prints
/// its peak resident size in KiB.
int ScanMemory(const fs::path& dbfFolder) {
  Kyr kyr;
  KyrConnection& connection = kyr.Open(DbfConnect(dbfFolder));
  const Checksum sum = KyrQuery(connection, std::string("SELECT ") + kColumns + " FROM t");
  // Built row by row. Expected would keep all rows in a vector, and that memory would count in the
  // peak this process reports.
  Checksum expected;
  for (std::int64_t id = 1; id <= sum.Rows(); ++id) expected.Row(MakeRow(id));
  if (!Same(sum, expected)) Mismatch("memory_scan", sum, expected);
  // The parent reads this number from standard output, so nothing else may be printed there before
  // it; errors go to standard error.
  std::printf("%ld\n", PeakResidentKiB());
  return 0;
}

}  // namespace
}  // namespace kyr::bench

int main(int argc, char** argv) {
  using namespace kyr::bench;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 4) {
    Make(argv[2], std::stoll(argv[3]));
    return 0;
  }
  if (command == "run" && argc >= 3) {
    // With no case named, argc is 3 and both ends of the range are equal, which leaves the set
    // empty.
    std::set<std::string> only(argv + 3, argv + argc);
    return Run(argv[2], only, argv[0]);
  }
  if (command == "scan-memory" && argc == 3) return ScanMemory(argv[2]);
  std::cerr << "usage: bench make FOLDER ROWS | bench run FOLDER [CASE...]\n";
  // Wrong usage ends with 2, a failed run with 1 through Fail.
  return 2;
}
