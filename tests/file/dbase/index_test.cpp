// NDX indexes kept with the table's rows: a term answered through the index gives the records
// that the operators give row by row, and uniqueness is checked on the stored values.
#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "dbase_fixture.h"
#include "kyr/file/operators.h"

namespace kyr::test {
namespace {

// An operand holding a value of its own, as a literal of a condition does.
class Literal : public KyrOperandValue {
 public:
  // Text becomes a VarChar operand and a cell of any other kind a Double one, so the day numbers
  // of the DAY tests go in as plain numbers. A cell that is neither text nor number sets nothing
  // in `any`.
  explicit Literal(const Cell& v)
      : KyrOperandValue(v.kind == Cell::Text ? KyrDatabaseType::VarChar : KyrDatabaseType::Double) {
    XaqAny any;
    if (v.kind == Cell::Text) any.setString(StringToOUString(v.text, TextEncoding::System));
    if (v.kind == Cell::Number) any.setDouble(v.number);
    value_ = new ODbVariant(any);
  }
  // Keeps the type it is given instead of deriving it from the value, so that Scan can present a
  // stored value under the type of its own column.
  Literal(KyrDatabaseType type, const ODbVariant& value) : KyrOperandValue(type) {
    value_ = new ODbVariant(value);
  }
};

// Gathers the walk into a set, which forgets order and repeats, so callers compare membership
// alone. The test of the walk's order collects into a vector instead.
std::set<std::uint32_t> Walk(KyrTermIterator& walk) {
  std::set<std::uint32_t> records;
  for (std::uint32_t r = walk.First(); r != KyrTermIterator::kEnd; r = walk.Next())
    records.insert(r);
  return records;
}

// Fill sets `table_`, and both IndexOf and Scan read through it, so a test calls Fill first. Tests
// that create tables of their own leave it null and use neither helper.
class DbaseIndex : public DbaseTest {
 protected:
  void Fill() {
    table_ = Create("t", {{"NAME", KyrDatabaseType::VarChar, 12},
                          {"AMOUNT", KyrDatabaseType::Decimal, 8, 2},
                          {"DAY", KyrDatabaseType::Date}});
    ASSERT_NE(table_, nullptr);
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 random(5);
    // Holds spellings that differ only in case, an empty text, a LIKE wildcard as plain data and
    // letters beyond ASCII. The draw below uses `% 10`, so a name added here needs that number
    // changed too.
    const char* names[] = {"abc",  "ABC", "Abd", "b",   "",
                           "same", "Zed", "zed", "a%b", "\xC3\xA9t\xC3\xA9"};
    const double amounts[] = {0, -1.5, 2, 0, 1000, -0.01, 7};
    for (int i = 0; i < 400; ++i) {
      Cell name = random() % 9 == 0 ? Cell{} : Cell::Str(names[random() % 10]);
      // Rows 100 to 159 become records 101 to 160. Setting the name after the draw above also
      // replaces the NULLs there, so all 60 keys are equal.
      if (i >= 100 && i < 160) name = Cell::Str("same");  // a long run of equal keys
      Cell amount = random() % 7 == 0 ? Cell{} : Cell::Num(amounts[random() % 7]);
      // Days fall in 36000 to 36019, so some sixteen records share each day and the DAY index has
      // many equal keys as well.
      Cell day = random() % 5 == 0 ? Cell{} : Cell::Num(36000 + static_cast<double>(random() % 20));
      ASSERT_TRUE(Insert(*table_, {name, amount, day}));
    }
    // Indexes built over a table with deleted records, and kept while more are deleted.
    for (std::uint32_t r = 3; r <= 400; r += 11) ASSERT_TRUE(Delete(*table_, r));
    ASSERT_NE(CreateIndex(*table_, "tname", "NAME"), nullptr);
    ASSERT_NE(CreateIndex(*table_, "tamount", "AMOUNT"), nullptr);
    ASSERT_NE(CreateIndex(*table_, "tday", "DAY"), nullptr);
    // Records 135 and 278 were already deleted by the loop with step 11, so Delete has to succeed
    // on a deleted record too.
    for (std::uint32_t r = 5; r <= 400; r += 13) ASSERT_TRUE(Delete(*table_, r));
    // Moves keys within two indexes at once: NAME joins the run of "same" and AMOUNT becomes NULL.
    // Some targets are deleted, such as 58 and 109, and the update must succeed on them while Scan
    // goes on leaving them out.
    for (std::uint32_t r = 7; r <= 400; r += 17)
      ASSERT_TRUE(Update(*table_, r, {{1, Cell::Str("same")}, {2, Cell{}}}));
  }

  // Gives null when the column is not a KyrFILEColumn or has no index, so callers check the result
  // before they use it.
  KyrNDXIndex* IndexOf(const char* column) {
    auto* c = dynamic_cast<KyrFILEColumn*>(table_->GetStoredColumns()->Find(column));
    return c ? static_cast<KyrNDXIndex*>(c->GetIndex()) : nullptr;
  }

  // The records whose value satisfies the term, judged row by row.
  std::set<std::uint32_t> Scan(std::uint16_t column, const KyrBoolOperator& op,
                               const KyrOperand* operand) {
    std::set<std::uint32_t> records;
    std::string bytes;
    // Record numbers start at 1, and the count includes deleted records, which is why the flag is
    // tested for each one.
    for (std::uint32_t r = 1; r <= table_->GetRecordCount(); ++r) {
      EXPECT_TRUE(table_->ReadRecord(r, bytes));
      if (KyrDBFTable::IsDeleted(bytes)) continue;
      // A new variant for each record keeps a value from being carried over to the next.
      ODbVariant value;
      table_->DecodeValue(column, bytes, value);
      Literal row(table_->GetStoredColumns()->at(column)->type, value);
      if (op.Operate(&row, operand)) records.insert(r);
    }
    return records;
  }

  KyrDBFTable* table_ = nullptr;
};

// Runs each of the 18 operands through six comparisons, LIKE and NOT LIKE, then puts the two NULL
// tests to each column. Scan applies the same operator object to the stored rows, so the index is
// measured against the operators themselves and not against a list of expected records.
TEST_F(DbaseIndex, TermsGiveTheSameRecordsWithAndWithoutTheIndex) {
  Fill();
  struct Column {
    const char* name;
    std::vector<Cell> operands;
  };
  // The operands cover stored values, values between stored ones and values beyond either end.
  // "ABD" and the upper-case accented text differ from stored names by case alone, "a" is only a
  // leading part of some, and the text "2" is put to a number column.
  const Column columns[] = {
      {"NAME",
       {Cell::Str("abc"), Cell::Str("ABD"), Cell::Str("same"), Cell::Str(""), Cell::Str("zed"),
        Cell::Str("a"), Cell::Str("\xC3\x89T\xC3\x89")}},
      {"AMOUNT",
       {Cell::Num(0), Cell::Num(-1.5), Cell::Num(2), Cell::Num(1), Cell::Num(-100), Cell::Num(1000),
        Cell::Str("2")}},
      {"DAY", {Cell::Num(36005), Cell::Num(36000), Cell::Num(35000), Cell::Num(0)}},
  };
  const KyrOperatorCode codes[] = {KyrOperatorCode::Equal,   KyrOperatorCode::NotEqual,
                                   KyrOperatorCode::Less,    KyrOperatorCode::LessEqual,
                                   KyrOperatorCode::Greater, KyrOperatorCode::GreaterEqual};
  for (const Column& column : columns) {
    KyrNDXIndex* index = IndexOf(column.name);
    ASSERT_NE(index, nullptr) << column.name;
    const std::uint16_t position = table_->GetStoredColumns()->FindPosition(column.name);
    for (const Cell& v : column.operands) {
      // The operand and the operator are handed over by address, so both are declared before the
      // walk and outlive it.
      Literal operand(v);
      for (KyrOperatorCode code : codes) {
        KyrOp_COMPARE op(code);
        auto walk = index->CreateIterator(&op, &operand);
        // A comparison must yield a usable walk even where the operand's type is not the column's,
        // as with the text "2" on AMOUNT.
        ASSERT_TRUE(walk && walk->IsUsable());
        EXPECT_EQ(Walk(*walk), Scan(position, op, &operand))
            << column.name << " " << static_cast<int>(code) << " " << v.text << v.number;
      }
      KyrOp_LIKE like(0);
      KyrOp_NOTLIKE notLike(0);
      // LIKE is also put to the number and date columns. Whatever the operator answers there row
      // by row, the index must answer too.
      for (const KyrBoolOperator* op : std::vector<const KyrBoolOperator*>{&like, &notLike}) {
        auto walk = index->CreateIterator(op, &operand);
        EXPECT_EQ(Walk(*walk), Scan(position, *op, &operand)) << column.name << " like " << v.text;
      }
    }
    KyrOp_ISNULL isNull;
    KyrOp_ISNOTNULL isNotNull;
    for (const KyrBoolOperator* op : std::vector<const KyrBoolOperator*>{&isNull, &isNotNull}) {
      auto walk = index->CreateIterator(op, nullptr);
      std::set<std::uint32_t> expected = Scan(position, *op, nullptr);
      EXPECT_EQ(Walk(*walk), expected) << column.name << " null";
      // Two empty sets would be equal and prove nothing, so the data must hold both NULL and other
      // values in each column.
      EXPECT_FALSE(expected.empty());
    }
  }
}

// Compares vectors, so the order of the walk and any repeated record count here, unlike in the
// tests that go through Walk.
TEST_F(DbaseIndex, NumericWalkPutsNullFirstThenTheKeyOrder) {
  Fill();
  KyrNDXIndex* index = IndexOf("AMOUNT");
  ASSERT_NE(index, nullptr);
  // Judged by a plain sort of the live records: NULL first, then the number, then the record.
  std::vector<std::pair<std::pair<int, double>, std::uint32_t>> expected;
  std::string bytes;
  for (std::uint32_t r = 1; r <= table_->GetRecordCount(); ++r) {
    ASSERT_TRUE(table_->ReadRecord(r, bytes));
    if (KyrDBFTable::IsDeleted(bytes)) continue;
    ODbVariant value;
    table_->DecodeValue(2, bytes, value);
    // The pair sorts by its flag first: a NULL is ((0, 0), r) and -1.5 in record 9 is ((1, -1.5),
    // 9), so NULLs lead even negative numbers. Equal amounts fall back to the record number.
    expected.push_back({{value.isNull() ? 0 : 1, value.isNull() ? 0 : value.toDouble()}, r});
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::uint32_t> order;
  for (const auto& e : expected) order.push_back(e.second);
  // Without an operator and an operand nothing is filtered, and the walk must give all live
  // records, those with NULL included.
  auto walk = index->CreateIterator(nullptr, nullptr);
  std::vector<std::uint32_t> walked;
  for (std::uint32_t r = walk->First(); r != KyrTermIterator::kEnd; r = walk->Next())
    walked.push_back(r);
  EXPECT_EQ(walked, order);
}

TEST_F(DbaseIndex, UniqueIndexRefusesASecondValueAndOneNullMore) {
  KyrDBFTable* table =
      Create("u", {{"CODE", KyrDatabaseType::VarChar, 6}, {"N", KyrDatabaseType::Decimal, 6, 0}});
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Insert(*table, {Cell::Str("a"), Cell::Num(0)}));
  // The empty cell stores the one NULL that the unique index on N accepts. The third case below
  // and the first update to NULL collide with it.
  ASSERT_TRUE(Insert(*table, {Cell::Str("b"), {}}));
  ASSERT_NE(CreateIndex(*table, "ucode", "CODE", true), nullptr);
  ASSERT_NE(CreateIndex(*table, "un", "N", true), nullptr);
  // Taken once both indexes exist, so it covers the table and its index files. It stays valid
  // through the loop because the only accepted row comes last.
  const std::map<std::string, std::string> before = dir.Snapshot();
  struct Case {
    Cell code, n;
    bool accepted;
  };
  // Three rows bring the same new CODE "c". The first two are refused for N, and a key "c" left
  // behind in the CODE index by either would make the last row fail.
  for (const Case& c : {Case{Cell::Str("a"), Cell::Num(5), false},  // CODE taken
                        Case{Cell::Str("c"), Cell::Num(0), false},  // 0 taken
                        Case{Cell::Str("c"), Cell{}, false},        // the one NULL taken
                        Case{Cell::Str("c"), Cell::Num(1), true}}) {
    EXPECT_EQ(Insert(*table, {c.code, c.n}), c.accepted) << c.code.text << " " << c.n.number;
    if (!c.accepted) {
      EXPECT_EQ(table->Status().GetCode(), KyrStatusCode::Error);
      EXPECT_EQ(dir.Snapshot(), before) << "a refused row changes no file";
    }
  }
  // A record may keep its own value, and take one that another gave up.
  EXPECT_TRUE(Update(*table, 1, {{1, Cell::Str("a")}}));
  // Record 2 still holds the NULL of N at this point. Deleting it frees both that NULL and the
  // code "b".
  EXPECT_FALSE(Update(*table, 1, {{2, Cell{}}}));
  ASSERT_TRUE(Delete(*table, 2));
  EXPECT_TRUE(Update(*table, 1, {{2, Cell{}}}));
  // Works only after the steps above: "b" came free with record 2, and 0 when record 1 changed its
  // N to NULL.
  EXPECT_TRUE(Insert(*table, {Cell::Str("b"), Cell::Num(0)}));
  // A unique index over equal values cannot be built, and leaves no file behind.
  KyrDBFTable* twice = Create("w", {{"N", KyrDatabaseType::Decimal, 6, 0}});
  ASSERT_TRUE(Insert(*twice, {Cell::Num(9)}));
  ASSERT_TRUE(Insert(*twice, {Cell::Num(9)}));
  const std::map<std::string, std::string> files = dir.Snapshot();
  KyrIndex* index = twice->CreateIndex("wn");
  index->GetColumns()->Append(ODbRef<KyrColumn>(twice->GetStoredColumns()->at(1)->Clone()));
  // The flag has to be set before Update, which builds the index and meets the second 9.
  index->SetFlags(IndexFlags{IndexFlag::Unique});
  EXPECT_FALSE(index->Update());
  EXPECT_EQ(index->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(dir.Snapshot(), files);
}

TEST_F(DbaseIndex, IndexesReopenAndStayInStep) {
  Fill();
  table_->Close();
  KyrConnection* second = Connect(";CHARSET=ANSI");
  KyrDBFTable* table = Open("t", second);
  ASSERT_NE(table, nullptr);
  auto* column = dynamic_cast<KyrFILEColumn*>(table->GetStoredColumns()->Find("NAME"));
  ASSERT_TRUE(column && column->GetIndex()) << "the index list links the index again";
  auto* index = static_cast<KyrNDXIndex*>(column->GetIndex());
  {
    KyrOp_COMPARE op(KyrOperatorCode::Equal);
    Literal operand(Cell::Str("same"));
    auto walk = index->CreateIterator(&op, &operand);
    // The number of "same" rows depends on the random data, so the count is taken first and
    // compared with the one after the insert.
    std::size_t before = Walk(*walk).size();
    walk.reset();
    // A finished walk leaves the index open for the table's own changes.
    ASSERT_TRUE(Insert(*table, {Cell::Str("same"), Cell::Num(1), {}}));
    walk = index->CreateIterator(&op, &operand);
    EXPECT_EQ(Walk(*walk).size(), before + 1);
  }
  // The index pointer fetched before packing is used again after it, so Compress must rebuild the
  // index in place and not replace the object.
  ASSERT_TRUE(table->Compress()) << table->Status().GetMessage();
  KyrOp_ISNOTNULL op;
  auto walk = index->CreateIterator(&op, nullptr);
  std::set<std::uint32_t> expected;
  std::string bytes;
  // Packing removes the deleted records and renumbers the rest, so the expected set is read afresh
  // from the packed table.
  for (std::uint32_t r = 1; r <= table->GetRecordCount(); ++r) {
    ASSERT_TRUE(table->ReadRecord(r, bytes));
    EXPECT_FALSE(KyrDBFTable::IsDeleted(bytes));
    ODbVariant value;
    table->DecodeValue(1, bytes, value);
    if (!value.isNull()) expected.insert(r);
  }
  EXPECT_EQ(Walk(*walk), expected) << "packing rebuilds the index over the new record numbers";
}

}  // namespace
}  // namespace kyr::test

namespace kyr::test {
namespace {

TEST_F(DbaseIndex, MemosAndLongTextsAreNoKeys) {
  // The limit lies between the two lengths: a text of 128 can be a key and one of 129 cannot. A
  // memo column is refused whatever it holds.
  KyrDBFTable* table = Create("k", {{"NOTE", KyrDatabaseType::LongVarChar},
                                    {"LONG", KyrDatabaseType::VarChar, 129},
                                    {"FITS", KyrDatabaseType::VarChar, 128}});
  ASSERT_NE(table, nullptr);
  for (const char* column : {"NOTE", "LONG"}) {
    KyrIndex* index = table->CreateIndex(std::string("k") + column);
    index->GetColumns()->Append(
        ODbRef<KyrColumn>(table->GetStoredColumns()->Find(column)->Clone()));
    EXPECT_FALSE(index->Update()) << column;
    // SQLSTATE 01000 is the general warning.
    EXPECT_EQ(index->Status().GetSQLState(), "01000");
  }
  EXPECT_NE(CreateIndex(*table, "kfits", "FITS"), nullptr);
  // The list names only the index that was built, so the two refused attempts must leave no entry.
  EXPECT_EQ(ReadFile(dir / "k.inf"), "[dBase III]\nNDX1=kfits.ndx\n");
}

TEST_F(DbaseIndex, AConnectionThatShowsDeletedRowsKeepsIndexesButAsksThemNothing) {
  Fill();
  Connection()->Close();
  KyrDBFTable* table = Open("t", Connect(";CHARSET=ANSI;DELETED=1"));
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->GetPrivileges().Has(TablePrivilege::Delete));
  auto* column = dynamic_cast<KyrFILEColumn*>(table->GetStoredColumns()->Find("NAME"));
  ASSERT_TRUE(column && column->GetIndex());
  KyrOp_ISNOTNULL op;
  // A null iterator tells the caller that the index cannot answer, and the rows must then be read
  // one by one.
  EXPECT_EQ(column->GetIndex()->CreateIterator(&op, nullptr), nullptr)
      << "the index holds no deleted rows, which this connection shows";
  ASSERT_TRUE(Insert(*table, {Cell::Str("new")}));
  KyrConnection* plain = Connect(";CHARSET=ANSI");
  table->Close();
  KyrDBFTable* again = Open("t", plain);
  auto* name = dynamic_cast<KyrFILEColumn*>(again->GetStoredColumns()->Find("NAME"));
  KyrOp_COMPARE equal(KyrOperatorCode::Equal);
  Literal operand(Cell::Str("new"));
  auto walk = name->GetIndex()->CreateIterator(&equal, &operand);
  // The new row is appended, so its record number equals the record count, and Fill stores no
  // other "new".
  EXPECT_EQ(Walk(*walk), (std::set<std::uint32_t>{again->GetRecordCount()}))
      << "yet it kept the index current";
}

// Inserts, updates and deletes through two indexes of far more pages than are kept loaded,
// between look-ups of stored values and of ranges from them, judged by a plain map of the rows.
TEST_F(DbaseIndex, ChangesThroughIndexesOfManyPagesAgreeWithAMap) {
  KyrDBFTable* table = Create(
      "many", {{"NAME", KyrDatabaseType::VarChar, 20}, {"N", KyrDatabaseType::Decimal, 12, 3}});
  ASSERT_NE(table, nullptr);
  std::mt19937 random(4242);
  // Texts that share long leading parts, and ones beyond ASCII; a fifth are NULL.
  const auto text = [&random]() -> std::string {
    // An empty string stands for NULL throughout this test, which is unambiguous because the stems
    // are not empty.
    if (random() % 5 == 0) return {};
    static const char* const kStems[] = {"abcdefgh", "abcdefgi", "abc", "\xC3\x84\xC3\x96", "zz"};
    static const char* const kTails[] = {"a", "b", "\xC3\xA9"};
    std::string value = kStems[random() % std::size(kStems)];
    // At most four tails follow a stem. The longest text is 8 + 4 = 12 characters, or 16 bytes in
    // UTF-8, and fits the field of 20.
    for (unsigned i = random() % 5; i > 0; --i) value += kTails[random() % std::size(kTails)];
    return value;
  };
  const auto number = [&random] {
    // The cast to int comes before the subtraction, which would wrap around in unsigned
    // arithmetic. The results run from -1250 to 1250 in steps of 0.125, exact both in binary and
    // in three decimals, so a stored number equals the one in the map.
    return static_cast<double>(static_cast<int>(random() % 20001) - 10000) / 8.0;
  };
  const auto cell = [](const std::string& value) {
    return value.empty() ? Cell{} : Cell::Str(value);
  };
  std::map<std::uint32_t, std::pair<std::string, double>> rows;
  std::uint32_t records = 0;
  const auto insert = [&] {
    const std::string name = text();
    const double n = number();
    ASSERT_TRUE(Insert(*table, {cell(name), Cell::Num(n)})) << table->Status().GetMessage();
    // Deleted records keep their numbers, as this table is not packed. The counter therefore only
    // grows, while the map loses entries.
    rows[++records] = {name, n};
  };
  // These rows exist before the indexes do, so the indexes are built in bulk here and changed key
  // by key later.
  for (int i = 0; i < 5000; ++i) insert();
  KyrNDXIndex* names = CreateIndex(*table, "mname", "NAME");
  KyrNDXIndex* numbers = CreateIndex(*table, "mn", "N");
  ASSERT_TRUE(names && numbers);

  // Needs at least one live row, since it draws an index modulo their number. It looks up stored
  // values, so Equal has at least one record to find.
  const auto check = [&](int lookups) {
    std::vector<std::uint32_t> live;
    for (const auto& [record, row] : rows) live.push_back(record);
    for (int i = 0; i < lookups; ++i) {
      const auto& [name, n] = rows.at(live[random() % live.size()]);
      for (const KyrOperatorCode code :
           {KyrOperatorCode::Equal, KyrOperatorCode::GreaterEqual, KyrOperatorCode::Less}) {
        const auto holds = [code](int order) {
          return code == KyrOperatorCode::Equal  ? order == 0
                 : code == KyrOperatorCode::Less ? order < 0
                                                 : order >= 0;
        };
        std::set<std::uint32_t> byName, byNumber;
        for (const auto& [record, row] : rows) {
          // A NULL name satisfies no comparison, while the number is judged for every row.
          // std::string compares unsigned bytes, so an accented tail sorts after "a" and "b", and
          // no two texts here differ by case alone.
          if (!row.first.empty() && holds(row.first.compare(name))) byName.insert(record);
          if (holds(row.second < n ? -1 : row.second > n ? 1 : 0)) byNumber.insert(record);
        }
        KyrOp_COMPARE op(code);
        if (!name.empty()) {
          const Literal operand(Cell::Str(name));
          auto walk = names->CreateIterator(&op, &operand);
          ASSERT_TRUE(walk && walk->IsUsable());
          ASSERT_EQ(Walk(*walk), byName) << name << " " << static_cast<int>(code);
        }
        const Literal operand(Cell::Num(n));
        auto walk = numbers->CreateIterator(&op, &operand);
        ASSERT_TRUE(walk && walk->IsUsable());
        ASSERT_EQ(Walk(*walk), byNumber) << n << " " << static_cast<int>(code);
      }
    }
  };
  check(20);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const unsigned choice = random() % 3;
    if (choice == 0 || rows.empty()) {
      insert();
    } else {
      auto row = rows.begin();
      // Map iterators only move step by step, so a random row is reached by advancing from the
      // first.
      std::advance(row, static_cast<std::ptrdiff_t>(random() % rows.size()));
      if (choice == 1) {
        // Both keys change together, so one update has to move an entry in each index.
        const std::string name = text();
        const double n = number();
        ASSERT_TRUE(Update(*table, row->first, {{1, cell(name)}, {2, Cell::Num(n)}}))
            << table->Status().GetMessage();
        row->second = {name, n};
      } else {
        ASSERT_TRUE(Delete(*table, row->first)) << table->Status().GetMessage();
        rows.erase(row);
      }
    }
    // Looks after steps 499, 999 and so on up to 2999, which limits how many changes lie between a
    // fault and its report.
    if (step % 500 == 499) check(5);
  }
  check(20);
}

}  // namespace
}  // namespace kyr::test
