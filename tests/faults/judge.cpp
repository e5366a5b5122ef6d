/*
 * Runs a Python script over folders of dBase tables and uses what it prints as an independent view
 * of their contents. The script and Judge share a line protocol: "== " opens a folder, "T " a
 * table, "R " adds a record to it and "E " names a table that failed to read. The record lists
 * that result can be reduced by Visible or handed to IndexesOutOfStep, which walks the library's
 * own indexes and compares them with those records. The fixture at the end builds a small table
 * and keeps its files' bytes as a seed.
 */
#include "faults/judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "file/dbase/dbase_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/index.h"

namespace kyr::test {
namespace {

// A whole table that the library keeps under a scratch name ("kyr" and letters or digits, then
// the table file's extension and '~') is read too, through links under the names the reader
// takes, so that a rebuild cut short shows where the table's rows are.
constexpr const char* kJudge = R"(import dbf, os, sys, tempfile
def show(v):
    if v is None: return 'NULL'
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, (int, float)): return '%g' % v
    if isinstance(v, str):
        v = v.rstrip()
        return v if v else 'NULL'
    return str(v)
for d in sys.argv[1:]:
    print('== ' + d)
    for f in sorted(os.listdir(d)):
        path = os.path.join(d, f)
        if f.startswith('kyr') and f.endswith('.dbf~'):
            links = tempfile.mkdtemp(dir=os.path.dirname(os.path.abspath(sys.argv[0])))
            for e in ('dbf', 'dbt', 'fpt'):
                source = os.path.join(d, f[:-5] + '.' + (e if e != 'dbf' else 'dbf~'))
                if os.path.exists(source): os.symlink(source, os.path.join(links, f[:-5] + '.' + e))
            path = os.path.join(links, f[:-1])
            f = f[:-1]
        elif not f.endswith('.dbf'): continue
        try:
            t = dbf.Table(path)
            t.open(dbf.READ_ONLY)
            n = len(t.field_names)
            lines = [('*' if dbf.is_deleted(r) else '') + '|'.join(show(r[i]) for i in range(n))
                     for r in t]
            t.close()
            print('T ' + f[:-4])
            for line in lines: print('R ' + line)
        except Exception as e:
            print('E ' + f[:-4])
)";

}  // namespace

std::map<std::string, Folder> Judge(const TempDir& scratch, const std::vector<std::string>& dirs) {
  std::map<std::string, Folder> folders;
  const std::string script = scratch / "judge.py";
  WriteFile(script, kJudge);
  std::string command = "/usr/bin/python3 " + script;
  for (const std::string& d : dirs) command += " " + d;
  std::istringstream output(RunProgram(command));
  // `folder` and `table` carry the current position from line to line; they point into std::map
  // values, which stay in place when later entries are inserted.
  Folder* folder = nullptr;
  Records* table = nullptr;
  for (std::string line; std::getline(output, line);) {
    if (line.rfind("== ", 0) == 0) {
      // The lookup creates the entry, so a folder without tables still appears in the result, as
      // does a table without records below.
      folder = &folders[line.substr(3)];
    } else if (folder && line.rfind("T ", 0) == 0) {
      table = &folder->tables[line.substr(2)];
    } else if (folder && line.rfind("E ", 0) == 0) {
      folder->unreadable.insert(line.substr(2));
      // Without this reset, a stray record line after an error would be added to the table read
      // before it.
      table = nullptr;
    } else if (table && line.rfind("R ", 0) == 0) {
      table->push_back(line.substr(2));
    } else {
      // Reached by unknown prefixes and by lines out of order, and also by the second line of a
      // value that contains a line break, since the script does not escape them.
      ADD_FAILURE() << "the reader said: " << line;
    }
  }
  return folders;
}

// Tests the prefix alone, so a test's own table must not have a name that starts with "kyr".
bool IsScratch(const std::string& name) { return name.rfind("kyr", 0) == 0; }

std::map<std::string, Records> Visible(const Folder& folder) {
  std::map<std::string, Records> tables;
  for (const auto& [name, records] : folder.tables)
    if (!IsScratch(name)) tables[name] = records;
  // Runs second, so a name found in both sets ends up with the placeholder instead of its records.
  for (const std::string& name : folder.unreadable)
    if (!IsScratch(name)) tables[name] = {"(unreadable)"};
  return tables;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  // Reading line[0] is valid for an empty string too, where it yields the terminating null.
  // "*a||b" gives "a", "" and "b": empty fields keep their place.
  std::size_t start = line[0] == '*' ? 1 : 0;
  for (std::size_t end; (end = line.find('|', start)) != std::string::npos; start = end + 1)
    parts.push_back(line.substr(start, end - start));
  parts.push_back(line.substr(start));
  return parts;
}

std::vector<std::string> IndexesOutOfStep(KyrConnection* connection, const std::string& name,
                                          const Records& records) {
  std::vector<std::string> wrong;
  auto* table = connection ? dynamic_cast<KyrDBFTable*>(connection->OpenTable(name)) : nullptr;
  if (!table) {
    if (connection) connection->Close();
    return {"(the table does not open)"};
  }
  // Record numbers count from 1 and include deleted records, so `records` must be in file order
  // with none left out. Six records with the fourth deleted give 1, 2, 3, 5, 6.
  std::vector<std::uint32_t> live;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i][0] != '*') live.push_back(static_cast<std::uint32_t>(i + 1));
  const KyrColumns& columns = *table->GetStoredColumns();
  // Column 0 is passed over, so column c corresponds to field c - 1 of a split record.
  for (std::uint16_t c = 1; c < columns.Count(); ++c) {
    auto* column = dynamic_cast<const KyrFILEColumn*>(columns.at(c));
    if (!column || !column->GetIndex()) continue;
    const std::string indexName = column->GetIndex()->GetName();
    auto walk = column->GetIndex()->CreateIterator(nullptr, nullptr);
    std::vector<std::uint32_t> walked;
    // An unusable iterator leaves `walked` empty, which counts as out of step if the table has
    // live records. The limit of 100 ends a walk that runs in circles, and so also bounds the live
    // records a table checked here may have.
    if (walk && walk->IsUsable())
      for (std::uint32_t r = walk->First(); r != KyrTermIterator::kEnd && walked.size() < 100;
           r = walk->Next())
        walked.push_back(r);
    walk.reset();
    bool ordered = true;
    const bool numeric = column->type == KyrDatabaseType::Decimal;
    for (std::size_t i = 1; i < walked.size() && ordered; ++i) {
      // A number past the last record has no key to compare; the comparison with `live` below
      // reports the index instead.
      if (walked[i] > records.size() || walked[i - 1] > records.size()) break;
      const std::string a = Split(records[walked[i - 1] - 1])[c - 1];
      const std::string b = Split(records[walked[i] - 1])[c - 1];
      // Numbers are compared by value, because as text "10.5" would sort before "9.5"; NULL counts
      // as 0 there. Equal keys are in order either way.
      ordered =
          numeric ? std::stod(a == "NULL" ? "0" : a) <= std::stod(b == "NULL" ? "0" : b) : a <= b;
    }
    // A sorted copy checks membership apart from key order. Duplicates show up too: a walk of 1,
    // 2, 2 differs from 1, 2.
    std::vector<std::uint32_t> sorted = walked;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != live || !ordered) wrong.push_back(indexName);
  }
  // Closed after the last use of the table, its columns and their indexes.
  connection->Close();
  return wrong;
}

void SeededDbaseTest::SetUp() {
  KyrDBFTable* table = Create("t", {{"NAME", KyrDatabaseType::VarChar, 100},
                                    {"N", KyrDatabaseType::Decimal, 6, 1},
                                    {"CODE", KyrDatabaseType::VarChar, 4},
                                    {"NOTE", KyrDatabaseType::LongVarChar}});
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 6; ++i) {
    // Records 0 and 3 get no memo, 1 and 4 get 600 equal letters ("b" and "e"), and 2 and 5 get
    // "memo2" and "memo5".
    Cell note = i % 3 == 0   ? Cell{}
                : i % 3 == 1 ? Cell::Str(std::string(600, static_cast<char>('a' + i)))
                             : Cell::Str("memo" + std::to_string(i));
    ASSERT_TRUE(Insert(*table, {Cell::Str("n" + std::to_string(i)), Cell::Num(i + 0.5),
                                Cell::Str("c" + std::to_string(i % 3)), note}));
  }
  ASSERT_TRUE(Delete(*table, 3));
  // The indexes are created after the deletion, so they are built over a table that already has a
  // deleted record.
  ASSERT_NE(CreateIndex(*table, "tname", "NAME"), nullptr);
  ASSERT_NE(CreateIndex(*table, "tn", "N"), nullptr);
  Connection()->Close();
  // Taken after Close, so the seed holds the files as the closed connection left them.
  for (const auto& [name, bytes] : dir.Snapshot()) seed_[name] = bytes;
}

}  // namespace kyr::test
