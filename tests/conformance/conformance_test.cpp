// One suite that every driver runs through the public interface, by what it claims.
#include <gtest/gtest.h>
#include <cctype>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "claims.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/table.h"
#include "kyr/engine/tools.h"
#include "kyr/platform/text/encoding.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr::test {
namespace {

const std::string kLong(200, 'L');
const std::vector<PersonRow> kPeople = {{1, "plain"},
                                        {2, std::nullopt},
                                        {3,
                                         "Zo\xC3\xAB stra\xC3\x9F"
                                         "e \xE6\x97\xA5\xE6\x9C\xAC"},
                                        {4, kLong},
                                        {5, "five"},
                                        {999999999999, "big"},
                                        {0, "zero"}};

std::string Text(const XaqAny& value) {
  switch (value.getTypeClass()) {
    case TypeClass::Void:
      return "NULL";
    case TypeClass::Double: {
      char text[64];
      std::snprintf(text, sizeof text, "%.15g", value.getDouble());
      return text;
    }
    case TypeClass::String:
      return OUStringToString(value.getString(), TextEncoding::System);
    case TypeClass::Int16:
      return std::to_string(value.getINT16());
    case TypeClass::Int32:
      return std::to_string(value.getINT32());
    case TypeClass::Int64:
      return std::to_string(value.getINT64());
    default:
      return "?";
  }
}

std::string NumberText(double number) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", number);
  return text;
}

// The rows as "ID|NAME", ordered by ID as a number or, where values are texts, as a text.
std::vector<std::string> Expected(const std::vector<PersonRow>& rows, bool byText = false) {
  std::vector<PersonRow> sorted = rows;
  std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    return byText ? NumberText(a.id) < NumberText(b.id) : a.id < b.id;
  });
  std::vector<std::string> lines;
  for (const PersonRow& row : sorted)
    lines.push_back(NumberText(row.id) + "|" + row.name.value_or("NULL"));
  return lines;
}

// Each kind's values for the rows 1 to 5 of the table "kinds": a plain one, NULL, an extreme
// one, a non-ASCII one (or zero), and NULL again, where the texts are empty.
std::string Repeat(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

const std::map<Kind, std::vector<KindValue>> kKindValues = {
    {Kind::Integer, {"7", std::nullopt, "-123456789012345", "0", std::nullopt}},
    {Kind::Decimal, {"12.5", std::nullopt, "-9999999999.99", "0.01", std::nullopt}},
    {Kind::Text,
     {"plain", std::nullopt, std::string(40, 'x'),
      "Zo\xC3\xAB stra\xC3\x9F"
      "e \xE6\x97\xA5",
      ""}},
    {Kind::LongText,
     {"short memo", std::nullopt, Repeat("0123456789", 7000),
      Repeat("\xC3\xA4\xC3\xB6\xE6\x97\xA5", 3000), ""}},
    {Kind::Date, {"2024-02-29", std::nullopt, "9999-12-31", "0001-01-01", std::nullopt}},
    {Kind::Bool, {"TRUE", std::nullopt, "FALSE", "TRUE", std::nullopt}},
};

const Kind kKindOrder[] = {Kind::Integer,  Kind::Decimal, Kind::Text,
                           Kind::LongText, Kind::Date,    Kind::Bool};

// The long texts of a driver that holds at most `limit` bytes in one: as long as they may be.
std::vector<KindValue> LongTexts(std::size_t limit) {
  std::vector<KindValue> values = kKindValues.at(Kind::LongText);
  values[2] = Repeat("0123456789", limit / 10);
  values[3] = Repeat("\xC3\xA4\xC3\xB6\xE6\x97\xA5", limit / 7);
  return values;
}

KindRows MakeKindRows(const std::vector<Kind>& kinds, std::size_t longTextLimit) {
  KindRows rows;
  for (std::size_t r = 0; r < 5; ++r) {
    std::vector<KindValue> row{std::to_string(r + 1)};
    for (const Kind kind : kinds)
      row.push_back(kind == Kind::LongText && longTextLimit ? LongTexts(longTextLimit)[r]
                                                            : kKindValues.at(kind)[r]);
    rows.push_back(row);
  }
  return rows;
}

double ParseNumber(const std::string& text) {
  double number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// A value as the driver takes it: of its kind, or as its text where every column is text.
XaqAny KindAny(Kind kind, const KindValue& value, bool asText = false) {
  XaqAny any;
  if (!value) return any;
  if (asText) {
    any.setString(StringToOUString(*value, TextEncoding::System));
    return any;
  }
  switch (kind) {
    case Kind::Integer:
    case Kind::Decimal:
      any.setDouble(ParseNumber(*value));
      break;
    case Kind::Text:
    case Kind::LongText:
      any.setString(StringToOUString(*value, TextEncoding::System));
      break;
    case Kind::Date: {
      const auto part = [&](std::size_t at, std::size_t length) {
        return static_cast<std::uint16_t>(ParseNumber(value->substr(at, length)));
      };
      any.setDouble(KyrTools::ToDouble(Date(part(8, 2), part(5, 2), part(0, 4))));
      break;
    }
    case Kind::Bool:
      any.setBOOL(*value == "TRUE");
      break;
  }
  return any;
}

KindValue Render(Kind kind, const XaqAny& any, bool asText = false) {
  if (!any.hasValue()) return std::nullopt;
  const ODbVariant value(any);
  if (asText) return OUStringToString(value.toString(), TextEncoding::System);
  switch (kind) {
    case Kind::Integer:
    case Kind::Decimal: {
      char text[64];
      return std::string(text, std::to_chars(text, text + sizeof text, value.toDouble()).ptr);
    }
    case Kind::Text:
    case Kind::LongText:
      return OUStringToString(value.toString(), TextEncoding::System);
    case Kind::Date: {
      const Date date = value.toDate();
      char text[16];
      std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{date.GetYear()},
                    unsigned{date.GetMonth()}, unsigned{date.GetDay()});
      return text;
    }
    case Kind::Bool:
      return value.toBOOL() ? "TRUE" : "FALSE";
  }
  return "?";
}

struct KindColumnType {
  KyrDatabaseType type;
  std::int32_t length;
  std::int16_t scale;
};

KindColumnType ColumnTypeOf(Kind kind) {
  switch (kind) {
    case Kind::Integer:
      return {KyrDatabaseType::Numeric, 15, 0};
    case Kind::Decimal:
      return {KyrDatabaseType::Decimal, 12, 2};
    case Kind::Text:
      return {KyrDatabaseType::VarChar, 40, 0};
    case Kind::LongText:
      return {KyrDatabaseType::LongVarChar, 0, 0};
    case Kind::Date:
      return {KyrDatabaseType::Date, 10, 0};
    case Kind::Bool:
      return {KyrDatabaseType::Bit, 1, 0};
  }
  return {KyrDatabaseType::Other, 0, 0};
}

// The rows as the data source's own program prints them: NULL as nothing.
std::string PeerLines(const std::vector<PersonRow>& rows) {
  std::string text;
  for (std::string line : Expected(rows)) {
    if (line.ends_with("|NULL")) line.resize(line.size() - 4);
    text += (text.empty() ? "" : "\n") + line;
  }
  return text;
}

class Conformance : public ::testing::TestWithParam<DriverClaims> {
 protected:
  void SetUp() override { GetParam().seed(dir, kPeople); }
  void TearDown() override {
    CloseAll();
    for (KyrConnection* connection : made) connection->ReleaseRef();
  }

  void CloseAll() {
    for (KyrConnection* connection : connections)
      if (connection->CountsAsOpen()) connection->Close();
  }

  KyrConnection& Connect() {
    KyrConnection* connection = nullptr;
    if (GetParam().open) {
      connection = GetParam().open(*environment, GetParam().connect(dir));
      made.push_back(connection);
    } else {
      connection = environment->OpenConnection(GetParam().connect(dir));
      if (!connection) throw std::runtime_error(environment->Status().GetMessage());
    }
    connections.push_back(connection);
    return *connection;
  }

  QwRef<KyrCursor> Open(KyrConnection& connection, const std::string& sql, std::uint16_t cache = 0,
                        CursorOptions options = {}) {
    QwRef<KyrCursor> cursor(connection.CreateCursor(1, options.ToBits()));
    cursor->SetCacheSize(cache);
    cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
    return cursor;
  }

  // The driver's name of a table of the suite.
  static std::string Table(const std::string& name) {
    return GetParam().table ? GetParam().table(name) : name;
  }
  // Every row of the table "people" by ID, and the rows that it must give.
  static std::string AllPeopleSql() {
    return "SELECT ID, NAME FROM " + Table("people") + " ORDER BY ID";
  }
  static std::vector<std::string> ExpectedPeople(const std::vector<PersonRow>& rows) {
    return Expected(rows, GetParam().valuesAsText);
  }
  // A number as the driver's columns take it.
  static XaqAny NumberAny(double number) {
    XaqAny any;
    if (GetParam().valuesAsText)
      any.setString(StringToOUString(NumberText(number), TextEncoding::System));
    else
      any.setDouble(number);
    return any;
  }

  // The place in the row of the column of a result that the select list names at `selected`
  // (from 1); 0, the bookmark's, when the result has no such column.
  static std::size_t Place(const KyrCursor& cursor, const std::string& name, std::size_t selected) {
    if (!GetParam().wholeRows) return selected;
    const KyrColumn* column = cursor.GetResultColumns()->Find(name);
    if (!column) {
      ADD_FAILURE() << "no result column " << name;
      return 0;
    }
    return column->position;
  }
  static XaqAny Value(const KyrCursor& cursor, const std::string& name, std::size_t selected) {
    const std::size_t place = Place(cursor, name, selected);
    return place ? cursor.GetCurrentRow()->getValue(place) : XaqAny();
  }

  // The rows of a statement "SELECT A, B FROM ...", each as "A|B".
  std::vector<std::string> Query(KyrConnection& connection, const std::string& sql) {
    std::vector<std::string> names;
    const std::size_t from = sql.find(" FROM ");
    for (std::size_t at = 7; at < from;) {
      const std::size_t end = std::min(sql.find(", ", at), from);
      names.push_back(sql.substr(at, end - at));
      at = end + 2;
    }
    QwRef<KyrCursor> cursor = Open(connection, sql);
    std::vector<std::string> rows;
    EXPECT_TRUE(cursor->Status().IsSuccess() || cursor->Status().GetCode() == KyrStatusCode::NoData)
        << sql << ": " << cursor->Status().GetMessage();
    // A move that fails ends the rows, as the end does; the rows then tell what was lost.
    for (bool onRow = cursor->IsOpenBitSet() && !cursor->IsEOF(); onRow;
         onRow = cursor->Move(KyrCursorPosition::Next, 1) && !cursor->IsEOF()) {
      std::string line;
      for (std::size_t i = 0; i < names.size(); ++i)
        line += (i ? "|" : "") + Text(Value(*cursor, names[i], i + 1));
      rows.push_back(line);
    }
    return rows;
  }

  // A name for a table or column made through the table objects, which quote it: as the data
  // source folds names written without quotes, so that statements find it.
  String MadeName(const std::string& name) const {
    String made = name;
    if (GetParam().lowerCaseNames)
      for (char& c : made) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (GetParam().upperCaseNames)
      for (char& c : made) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return made;
  }

  // Makes a table through the driver: ID (the primary key, a decimal number where the source has
  // the type, else an integer), then one column for each kind. Returns the table, not yet
  // updated.
  KyrTable* MakeKindsTable(KyrConnection& connection, const std::string& name,
                           const std::vector<Kind>& kinds) {
    KyrTable* table = connection.CreateTable(MadeName(name));
    if (!table) return nullptr;
    const ColumnFlags nullable{ColumnFlag::Nullable};
    const KyrDatabaseType idType = connection.GetColumnTypeInfo(KyrDatabaseType::Decimal)
                                       ? KyrDatabaseType::Decimal
                                       : KyrDatabaseType::Integer;
    table->GetColumns()->Append(ODbRef<KyrColumn>(connection.CreateColumn(
        MadeName("ID"), idType, 6, 0, {ColumnFlag::Key, ColumnFlag::PrimaryKey})));
    for (const Kind kind : kinds) {
      const KindColumnType column = ColumnTypeOf(kind);
      table->GetColumns()->Append(ODbRef<KyrColumn>(connection.CreateColumn(
          MadeName(KindColumn(kind)), column.type, column.length, column.scale, nullable)));
    }
    return table;
  }

  // Creates the table "kinds" through the driver and appends the rows through a cursor on it.
  void CreateKinds(const std::vector<Kind>& kinds, const KindRows& rows) {
    KyrConnection& connection = Connect();
    KyrTable* table = MakeKindsTable(connection, "kinds", kinds);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
    // Rows are written by statements of the engine's where the source keeps no bookmarks.
    QwRef<KyrCursor> cursor(table->OpenCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
    ASSERT_TRUE(cursor) << table->Status().GetMessage();
    for (const auto& values : rows) {
      ASSERT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
      ODbRow& row = *cursor->GetCurrentRow();
      const XaqAny id = KindAny(Kind::Integer, values[0]);
      row[1]->set(id.get(), id.getReflection());
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        const XaqAny any = KindAny(kinds[k], values[k + 1]);
        row[k + 2]->set(any.get(), any.getReflection());
      }
      ASSERT_TRUE(cursor->UpdateRow())
          << values[0].value_or("") << ": " << cursor->Status().GetMessage();
    }
  }

  // Moves a cursor in table order to the row whose ID (column 1 of the select list) holds the
  // number.
  static bool MoveToId(KyrCursor& cursor, double id) {
    for (bool on = cursor.Move(KyrCursorPosition::First, 0); on;
         on = cursor.Move(KyrCursorPosition::Next, 1))
      if (const XaqAny value = Value(cursor, "ID", 1);
          value.hasValue() && ODbVariant(value).toDouble() == id)
        return true;
    return false;
  }

  // The table as every reader sees it: a fresh connection, and the data source's own program.
  void ExpectTable(const std::vector<PersonRow>& rows) {
    EXPECT_EQ(Query(Connect(), AllPeopleSql()), ExpectedPeople(rows));
    if (GetParam().peer) {
      EXPECT_EQ(GetParam().peer(dir, "SELECT ID, NAME FROM people ORDER BY ID"), PeerLines(rows));
    }
  }

  // Expects a refusal that says what went wrong.
  static void ExpectClearRefusal(const KyrStatus& status, const std::string& what) {
    EXPECT_EQ(status.GetCode(), KyrStatusCode::Error) << what;
    EXPECT_FALSE(status.GetSQLState().empty()) << what;
    EXPECT_FALSE(status.GetMessage().empty()) << what;
  }

  KyrEnvironmentRef environment;
  TempDir dir;
  std::vector<KyrConnection*> connections;
  std::vector<KyrConnection*> made;  // referenced here, not by the environment
};

TEST_P(Conformance, CatalogListsTheTableAndItsColumns) {
  KyrConnection& connection = Connect();
  bool listed = false;
  // Names as SQL compares names written without quotes: without regard to case, and listed
  // with the schema where the source has schemas.
  for (std::uint16_t i = 0; i < connection.GetTableCount(); ++i) {
    const String name = connection.GetTableName(i);
    listed = listed || EqualsIgnoreCase(name.substr(name.find_last_of('.') + 1), "people");
  }
  EXPECT_TRUE(listed);
  KyrTable* table = connection.OpenTable(GetParam().People());
  ASSERT_NE(table, nullptr) << connection.Status().GetMessage();
  ASSERT_EQ(table->GetColumns()->Count(), 3);
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::string> names = {upper(table->GetColumns()->at(1)->name),
                                    upper(table->GetColumns()->at(2)->name)};
  if (!GetParam().keepsColumnOrder) std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "NAME"}));
  const KyrColumn* name = upper(table->GetColumns()->at(1)->name) == "NAME"
                              ? table->GetColumns()->at(1)
                              : table->GetColumns()->at(2);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->type == KyrDatabaseType::VarChar || name->type == KyrDatabaseType::Char)
      << static_cast<int>(name->type);
  XDatabaseDescriptorRef meta = connection.GetMetaData();
  ASSERT_TRUE(meta.is());
  EXPECT_FALSE(ODbVariant(meta->getInfo(static_cast<std::int16_t>(MetaInfo::DriverName)))
                   .toString()
                   .empty());
}

TEST_P(Conformance, ValuesReadBackWithNullExtremeLongAndNonAscii) {
  EXPECT_EQ(Query(Connect(), AllPeopleSql()), ExpectedPeople(kPeople));
  EXPECT_EQ(Query(Connect(), "SELECT NAME FROM " + Table("people") + " WHERE NAME IS NULL"),
            std::vector<std::string>{"NULL"});
}

TEST_P(Conformance, EveryMoveWithAndWithoutACache) {
  const std::vector<std::string> all = ExpectedPeople(kPeople);
  struct Step {
    KyrCursorPosition position;
    std::int32_t offset;
    int row;  // index into all; -1 before the first, size after the last
  };
  const int size = static_cast<int>(all.size());
  const Step steps[] = {
      {KyrCursorPosition::First, 0, 0},       {KyrCursorPosition::Next, 1, 1},
      {KyrCursorPosition::Last, 0, size - 1}, {KyrCursorPosition::Prior, 1, size - 2},
      {KyrCursorPosition::Absolute, 3, 2},    {KyrCursorPosition::Relative, 2, 4},
      {KyrCursorPosition::Relative, -1, 3},   {KyrCursorPosition::Absolute, 99, size},
      {KyrCursorPosition::First, 0, 0},       {KyrCursorPosition::Prior, 1, -1}};
  for (std::uint16_t cache : {0, 3}) {
    SCOPED_TRACE(cache);
    QwRef<KyrCursor> cursor = Open(Connect(), AllPeopleSql(), cache);
    ASSERT_TRUE(cursor->IsOpenBitSet()) << cursor->Status().GetMessage();
    for (const Step& step : steps) {
      const bool moved = cursor->Move(step.position, step.offset);
      const bool inside = step.row >= 0 && step.row < size;
      EXPECT_EQ(moved, inside) << static_cast<int>(step.position) << " " << step.offset;
      if (!inside) continue;
      EXPECT_EQ(Text(Value(*cursor, "ID", 1)) + "|" + Text(Value(*cursor, "NAME", 2)),
                all[step.row]);
    }
    // A bookmark leads back to its row from anywhere, also from past the end.
    ASSERT_TRUE(cursor->Move(KyrCursorPosition::Absolute, 4));
    const XaqAny bookmark = cursor->GetCurrentRow()->getValue(0);
    for (const KyrCursorPosition away : {KyrCursorPosition::First, KyrCursorPosition::Last}) {
      cursor->Move(away, 0);
      cursor->Move(KyrCursorPosition::Next, 1);
      if (!GetParam().bookmarks) {
        EXPECT_FALSE(cursor->MoveBookmark(bookmark));
        ExpectClearRefusal(cursor->Status(), "bookmark");
        continue;
      }
      ASSERT_TRUE(cursor->MoveBookmark(bookmark)) << cursor->Status().GetMessage();
      EXPECT_EQ(Text(Value(*cursor, "ID", 1)) + "|" + Text(Value(*cursor, "NAME", 2)), all[3]);
    }
  }
}

TEST_P(Conformance, EveryKindReadsBackWithNullExtremeLongAndNonAscii) {
  const std::vector<Kind>& kinds = GetParam().kinds;
  ASSERT_FALSE(kinds.empty());
  // A kind the driver does not hold is refused when a table is made with it.
  if (GetParam().createsTables) {
    for (const Kind kind : kKindOrder) {
      if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) continue;
      SCOPED_TRACE(KindColumn(kind));
      KyrTable* table = MakeKindsTable(Connect(), "refused", {kind});
      ASSERT_NE(table, nullptr);
      EXPECT_FALSE(table->Update());
      ExpectClearRefusal(table->Status(), KindColumn(kind));
    }
  }
  const KindRows rows = MakeKindRows(kinds, GetParam().longTextLimit);
  if (GetParam().createsTables)
    ASSERT_NO_FATAL_FAILURE(CreateKinds(kinds, rows));
  else
    GetParam().seedKinds(dir, kinds, rows);
  std::string sql = "SELECT ID";
  for (const Kind kind : kinds) sql += std::string(", ") + KindColumn(kind);
  sql += " FROM " + Table("kinds") + " ORDER BY ID";
  for (std::uint16_t cache : {0, 2}) {
    SCOPED_TRACE(cache);
    // A connection of its own: nothing is read from what the writer still holds.
    QwRef<KyrCursor> cursor = Open(Connect(), sql, cache);
    ASSERT_TRUE(cursor->IsOpenBitSet()) << cursor->Status().GetMessage();
    std::size_t r = 0;
    for (; !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1), ++r) {
      ASSERT_LT(r, rows.size());
      const bool asText = GetParam().valuesAsText;
      EXPECT_EQ(Render(Kind::Integer, Value(*cursor, "ID", 1), asText), rows[r][0]);
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        KindValue expected = rows[r][k + 1];
        if (expected && expected->empty() && GetParam().emptyTextIsNull) expected.reset();
        const KindValue read =
            Render(kinds[k], Value(*cursor, KindColumn(kinds[k]), k + 2), asText);
        // Long values are shown by their start and length only.
        const auto shown = [](const KindValue& value) {
          return value ? value->substr(0, 40) + " (" + std::to_string(value->size()) + " bytes)"
                       : std::string("NULL");
        };
        EXPECT_TRUE(read == expected) << "row " << r + 1 << " column " << KindColumn(kinds[k])
                                      << ": " << shown(read) << ", expected " << shown(expected);
      }
    }
    EXPECT_EQ(r, rows.size());
  }
}

TEST_P(Conformance, ParametersSelectRows) {
  // The engine's translation describes the parameters where the source cannot.
  QwRef<KyrCursor> cursor(
      Connect().CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(cursor->Prepare("SELECT NAME FROM " + Table("people") + " WHERE ID = ?", false))
      << cursor->Status().GetMessage();
  ASSERT_EQ(cursor->GetParameterRow()->size(), 2u);
  for (const auto& [id, name] :
       std::vector<std::pair<double, std::string>>{{3, *kPeople[2].name}, {5, "five"}}) {
    AssignValue(*(*cursor->GetParameterRow())[1], NumberAny(id));
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
    EXPECT_EQ(Text(Value(*cursor, "NAME", 1)), name);
  }
  // A text parameter, non-ASCII, and one that matches nothing: described by the driver, or,
  // where it describes none, by the translation once more.
  const std::string byNameSql = "SELECT ID FROM " + Table("people") + " WHERE NAME = ?";
  QwRef<KyrCursor> untranslated(Connect().CreateCursor(1, 0));
  ASSERT_TRUE(untranslated->Prepare(byNameSql, false)) << untranslated->Status().GetMessage();
  ASSERT_EQ(untranslated->GetParameterRow()->size(), GetParam().describesParameters ? 2u : 1u);
  QwRef<KyrCursor> byName = untranslated;
  if (!GetParam().describesParameters) {
    byName = QwRef<KyrCursor>(
        Connect().CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
    ASSERT_TRUE(byName->Prepare(byNameSql, false)) << byName->Status().GetMessage();
    ASSERT_EQ(byName->GetParameterRow()->size(), 2u);
  }
  for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
           {*kPeople[2].name, "3"}, {"five", "5"}, {"nobody", "none"}}) {
    XaqAny value;
    value.setString(StringToOUString(name, TextEncoding::System));
    AssignValue(*(*byName->GetParameterRow())[1], value);
    byName->Open();
    ASSERT_TRUE(byName->IsOpenBitSet()) << byName->Status().GetMessage();
    EXPECT_EQ(byName->IsEOF() ? "none" : Text(Value(*byName, "ID", 1)), id) << name;
  }
}

TEST_P(Conformance, EditsAreSeenFromASecondConnectionOrRefused) {
  KyrConnection& writer = Connect();
  KyrConnection& reader = Connect();
  const std::string people = Table("people");
  const struct {
    std::string sql;
    std::int32_t rows;
  } statements[] = {{"UPDATE " + people + " SET NAME = 'changed' WHERE ID = 1", 1},
                    {"INSERT INTO " + people + " (ID, NAME) VALUES (7, 'seven')", 1},
                    {"DELETE FROM " + people + " WHERE ID = 5", 1},
                    {"UPDATE " + people + " SET NAME = 'nobody' WHERE ID = 12345", 0},
                    {"DELETE FROM " + people + " WHERE ID = 12345", 0}};
  const bool writes = GetParam().writesRows && !GetParam().selectOnly;
  for (const auto& [sql, rows] : statements) {
    QwRef<KyrCursor> cursor = Open(writer, sql);
    if (!writes) {
      ExpectClearRefusal(cursor->Status(), sql);
      continue;
    }
    if (rows == 0 && GetParam().untouchedRowsAreNoData) {
      EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData) << sql;
      continue;
    }
    EXPECT_TRUE(cursor->Status().IsSuccess()) << sql << ": " << cursor->Status().GetMessage();
    if (GetParam().countsChangedRows) {
      EXPECT_EQ(cursor->GetRowCount(), rows) << sql;
    }
  }
  std::vector<PersonRow> expected = kPeople;
  if (writes) {
    expected[0].name = "changed";
    expected.push_back({7, "seven"});
    expected.erase(expected.begin() + 4);
  }
  EXPECT_EQ(Query(reader, AllPeopleSql()), ExpectedPeople(expected));
  ExpectTable(expected);
}

TEST_P(Conformance, CommitKeepsAndRollbackUndoes) {
  if (!GetParam().transactions) return;
  KyrConnection& connection = Connect();
  std::vector<PersonRow> expected = kPeople;
  ASSERT_TRUE(connection.BeginTrans()) << connection.Status().GetMessage();
  ASSERT_TRUE(
      Open(connection, "UPDATE people SET NAME = 'undone' WHERE ID = 1")->Status().IsSuccess());
  ASSERT_TRUE(Open(connection, "DELETE FROM people WHERE ID = 3")->Status().IsSuccess());
  // The transaction sees its own changes.
  EXPECT_EQ(Query(connection, "SELECT NAME FROM people WHERE ID = 1"),
            std::vector<std::string>{"undone"});
  ASSERT_TRUE(connection.RollbackTrans()) << connection.Status().GetMessage();
  ExpectTable(expected);

  ASSERT_TRUE(connection.BeginTrans()) << connection.Status().GetMessage();
  ASSERT_TRUE(
      Open(connection, "UPDATE people SET NAME = 'kept' WHERE ID = 1")->Status().IsSuccess());
  ASSERT_TRUE(connection.CommitTrans()) << connection.Status().GetMessage();
  expected[0].name = "kept";
  ExpectTable(expected);

  // After the transactions a write is kept as without them, also once the connection closed.
  ASSERT_TRUE(
      Open(connection, "UPDATE people SET NAME = 'after' WHERE ID = 1")->Status().IsSuccess());
  connection.Close();
  expected[0].name = "after";
  ExpectTable(expected);
}

TEST_P(Conformance, CursorEditsAreSeenFromASecondConnectionOrRefused) {
  // Rows are written back by statements of the engine's, which reads the query (or the table's
  // own statement) for the table: the cursors translate.
  const CursorOptions translate(CursorOption::Translate);
  std::vector<PersonRow> expected = kPeople;
  const std::string people = Table("people");
  struct Round {
    std::string query;  // empty: a cursor on the table object
    std::uint16_t cache;
    double edited, deleted, appended;
    const char* name;  // the edited row's new text
  };
  // The row of ID 2 (NULL at first) gets a text and, in the second round, another; the rows
  // appended are read back by the later rounds.
  for (const Round& round :
       {Round{"SELECT * FROM " + people + " ORDER BY ID", 0, 2, 5, 8, "edited"},
        Round{"SELECT ID, NAME FROM " + people + " ORDER BY ID", 3, 2, 4, 9, "again"},
        Round{"", 0, 1, 3, 10, "tabled"}, Round{"", 3, 999999999999, 8, 11, "cached"}}) {
    SCOPED_TRACE((round.query.empty() ? std::string("table") : round.query) + " cache " +
                 std::to_string(round.cache));
    const bool onTable = round.query.empty();
    KyrConnection& writer = Connect();
    QwRef<KyrCursor> cursor;
    if (onTable) {
      // The table object is named as the catalog lists it.
      KyrTable* table = writer.OpenTable(GetParam().People());
      ASSERT_NE(table, nullptr) << writer.Status().GetMessage();
      cursor = QwRef<KyrCursor>(table->OpenCursor(1, translate.ToBits()));
      ASSERT_TRUE(cursor) << table->Status().GetMessage();
      cursor->SetCacheSize(round.cache);
    } else {
      cursor = Open(writer, round.query, round.cache, translate);
      ASSERT_TRUE(cursor->IsOpenBitSet()) << cursor->Status().GetMessage();
    }
    ASSERT_TRUE(MoveToId(*cursor, round.edited));
    if (!GetParam().writesRows) {
      EXPECT_FALSE(cursor->EditRow() && cursor->UpdateRow());
      ExpectClearRefusal(cursor->Status(), "edit");
      EXPECT_FALSE(cursor->DeleteRow());
      ExpectClearRefusal(cursor->Status(), "delete");
      EXPECT_FALSE(cursor->AppendRow() && cursor->UpdateRow());
      ExpectClearRefusal(cursor->Status(), "append");
      cursor = QwRef<KyrCursor>();
      CloseAll();
      continue;
    }
    ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
    XaqAny name;
    name.setString(StringToOUString(round.name, TextEncoding::System));
    (*cursor->GetCurrentRow())[Place(*cursor, "NAME", 2)]->set(name.get(), name.getReflection());
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
    ASSERT_TRUE(MoveToId(*cursor, round.deleted));
    ASSERT_TRUE(cursor->DeleteRow()) << cursor->Status().GetMessage();
    ASSERT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
    const XaqAny id = NumberAny(round.appended);
    (*cursor->GetCurrentRow())[Place(*cursor, "ID", 1)]->set(id.get(), id.getReflection());
    // Rows appended by the table cursors keep NULL for their text.
    XaqAny appendedName;
    if (!onTable) appendedName.setString(u"appended");
    (*cursor->GetCurrentRow())[Place(*cursor, "NAME", 2)]->set(appendedName.get(),
                                                               appendedName.getReflection());
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
    for (PersonRow& row : expected)
      if (row.id == round.edited) row.name = round.name;
    std::erase_if(expected, [&](const PersonRow& row) { return row.id == round.deleted; });
    expected.push_back(
        {round.appended, onTable ? std::nullopt : std::optional<std::string>("appended")});
    // The cursor still scrolls over what it changed.
    ASSERT_TRUE(MoveToId(*cursor, round.edited)) << cursor->Status().GetMessage();
    EXPECT_EQ(Text(Value(*cursor, "NAME", 2)), round.name);
    ExpectTable(expected);
    cursor = QwRef<KyrCursor>();
    CloseAll();
  }
  ExpectTable(expected);
}

TEST_P(Conformance, TransactionsAreWhatTheMetadataSays) {
  KyrConnection& connection = Connect();
  XDatabaseDescriptorRef meta = connection.GetMetaData();
  ASSERT_TRUE(meta.is());
  EXPECT_EQ(meta->isCapable(static_cast<std::int16_t>(MetaCapability::Transactions)),
            GetParam().transactions);
  if (GetParam().transactions || !GetParam().writesRows) return;
  // Without transactions every change is written at once, and a rollback undoes nothing.
  // The change is made by a statement or, where only SELECT runs, by a cursor edit.
  ASSERT_TRUE(connection.BeginTrans());
  if (GetParam().selectOnly) {
    QwRef<KyrCursor> cursor = Open(connection, AllPeopleSql());
    ASSERT_TRUE(MoveToId(*cursor, 1)) << cursor->Status().GetMessage();
    ASSERT_TRUE(cursor->EditRow()) << cursor->Status().GetMessage();
    XaqAny name;
    name.setString(u"kept");
    (*cursor->GetCurrentRow())[Place(*cursor, "NAME", 2)]->set(name.get(), name.getReflection());
    ASSERT_TRUE(cursor->UpdateRow()) << cursor->Status().GetMessage();
  } else {
    ASSERT_TRUE(Open(connection, "UPDATE " + Table("people") + " SET NAME = 'kept' WHERE ID = 1")
                    ->Status()
                    .IsSuccess());
  }
  EXPECT_TRUE(connection.RollbackTrans());
  EXPECT_EQ(Query(Connect(), "SELECT NAME FROM " + Table("people") + " WHERE ID = 1"),
            std::vector<std::string>{"kept"});
}

TEST_P(Conformance, ErrorsGiveAClearStatus) {
  KyrConnection& connection = Connect();
  ExpectClearRefusal(Open(connection, "SELEC ID FROM " + Table("people"))->Status(), "bad syntax");
  ExpectClearRefusal(Open(connection, "SELECT * FROM nosuch")->Status(), "no table");
  EXPECT_EQ(connection.OpenTable("nosuch"), nullptr);
  ExpectClearRefusal(connection.Status(), "open no table");
}

TEST_P(Conformance, TablesAreCreatedAlteredRenamedAndDroppedOrRefused) {
  KyrConnection& connection = Connect();
  KyrTable* table = connection.CreateTable("extra");
  ASSERT_NE(table, nullptr);
  const ColumnFlags nullable{ColumnFlag::Nullable};
  table->GetColumns()->Append(
      ODbRef<KyrColumn>(connection.CreateColumn("A", KyrDatabaseType::VarChar, 10, 0, nullable)));
  if (!GetParam().createsTables) {
    EXPECT_FALSE(table->Update());
    ExpectClearRefusal(table->Status(), "create");
    return;
  }
  ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
  ODbRef<KyrColumn> added(connection.CreateColumn("B", KyrDatabaseType::Decimal, 6, 2, nullable));
  added->position = table->GetColumns()->Count();
  table->GetColumns()->Append(added);
  if (GetParam().altersTables) {
    ASSERT_TRUE(table->Update()) << table->Status().GetMessage();
    EXPECT_EQ(table->GetStoredColumns()->Count(), 3);
  } else {
    EXPECT_FALSE(table->Update());
    ExpectClearRefusal(table->Status(), "alter");
  }
  ASSERT_TRUE(table->Rename("extra2")) << table->Status().GetMessage();
  EXPECT_NE(connection.OpenTable("extra2"), nullptr);
  ASSERT_TRUE(table->Drop()) << table->Status().GetMessage();
  EXPECT_EQ(connection.OpenTable("extra2"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Conformance, ::testing::ValuesIn(AllDrivers()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kyr::test
