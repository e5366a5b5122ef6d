// One suite that every driver runs through the public interface, by what it claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "claims.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/table.h"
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

std::vector<std::string> Expected(const std::vector<PersonRow>& rows) {
  std::vector<PersonRow> sorted = rows;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::vector<std::string> lines;
  for (const PersonRow& row : sorted) {
    char id[64];
    std::snprintf(id, sizeof id, "%.15g", row.id);
    lines.push_back(std::string(id) + "|" + row.name.value_or("NULL"));
  }
  return lines;
}

class Conformance : public ::testing::TestWithParam<DriverClaims> {
 protected:
  void SetUp() override { GetParam().seed(dir, kPeople); }
  void TearDown() override {
    for (KyrConnection* connection : connections) connection->Close();
  }

  KyrConnection& Connect() {
    KyrConnection* connection = environment->OpenConnection(GetParam().connect(dir));
    if (!connection) throw std::runtime_error(environment->Status().GetMessage());
    connections.push_back(connection);
    return *connection;
  }

  QwRef<KyrCursor> Open(KyrConnection& connection, const std::string& sql,
                        std::uint16_t cache = 0) {
    QwRef<KyrCursor> cursor(connection.CreateCursor(1, 0));
    cursor->SetCacheSize(cache);
    cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
    return cursor;
  }

  std::vector<std::string> Query(KyrConnection& connection, const std::string& sql) {
    QwRef<KyrCursor> cursor = Open(connection, sql);
    std::vector<std::string> rows;
    EXPECT_TRUE(cursor->Status().IsSuccess() || cursor->Status().GetCode() == KyrStatusCode::NoData)
        << sql << ": " << cursor->Status().GetMessage();
    for (; cursor->IsOpenBitSet() && !cursor->IsEOF(); cursor->Move(KyrCursorPosition::Next, 1)) {
      const ODbRow& row = *cursor->GetCurrentRow();
      std::string line;
      for (std::size_t i = 1; i < row.size(); ++i)
        line += (i > 1 ? "|" : "") + Text(row.getValue(i));
      rows.push_back(line);
    }
    return rows;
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
};

TEST_P(Conformance, CatalogListsTheTableAndItsColumns) {
  KyrConnection& connection = Connect();
  const std::string name = GetParam().listedName ? GetParam().listedName(dir) : "people";
  bool listed = false;
  for (std::uint16_t i = 0; i < connection.GetTableCount(); ++i)
    listed = listed || connection.GetTableName(i) == name;
  EXPECT_TRUE(listed) << name;
  KyrTable* table = connection.OpenTable(name);
  ASSERT_NE(table, nullptr) << connection.Status().GetMessage();
  ASSERT_EQ(table->GetColumns()->Count(), 3);
  EXPECT_EQ(table->GetColumns()->at(1)->name, "ID");
  EXPECT_EQ(table->GetColumns()->at(2)->name, "NAME");
}

TEST_P(Conformance, ValuesReadBackWithNullExtremeLongAndNonAscii) {
  EXPECT_EQ(Query(Connect(), "SELECT ID, NAME FROM people ORDER BY ID"), Expected(kPeople));
  EXPECT_EQ(Query(Connect(), "SELECT NAME FROM people WHERE NAME IS NULL"),
            std::vector<std::string>{"NULL"});
}

TEST_P(Conformance, EveryMoveWithAndWithoutACache) {
  const std::vector<std::string> all = Expected(kPeople);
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
    QwRef<KyrCursor> cursor = Open(Connect(), "SELECT ID, NAME FROM people ORDER BY ID", cache);
    ASSERT_TRUE(cursor->IsOpenBitSet()) << cursor->Status().GetMessage();
    for (const Step& step : steps) {
      const bool moved = cursor->Move(step.position, step.offset);
      const bool inside = step.row >= 0 && step.row < size;
      EXPECT_EQ(moved, inside) << static_cast<int>(step.position) << " " << step.offset;
      if (!inside) continue;
      const ODbRow& row = *cursor->GetCurrentRow();
      EXPECT_EQ(Text(row.getValue(1)) + "|" + Text(row.getValue(2)), all[step.row]);
    }
  }
}

TEST_P(Conformance, ParametersSelectRows) {
  QwRef<KyrCursor> cursor(Connect().CreateCursor(1, GetParam().parameterOptions));
  ASSERT_TRUE(cursor->Prepare("SELECT NAME FROM people WHERE ID = ?", false))
      << cursor->Status().GetMessage();
  ASSERT_EQ(cursor->GetParameterRow()->size(), 2u);
  for (const auto& [id, name] :
       std::vector<std::pair<double, std::string>>{{3, *kPeople[2].name}, {5, "five"}}) {
    XaqAny value;
    value.setDouble(id);
    AssignValue(*(*cursor->GetParameterRow())[1], value);
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
    EXPECT_EQ(Text(cursor->GetCurrentRow()->getValue(1)), name);
  }
}

TEST_P(Conformance, EditsAreSeenFromASecondConnectionOrRefused) {
  KyrConnection& writer = Connect();
  KyrConnection& reader = Connect();
  const char* statements[] = {"UPDATE people SET NAME = 'changed' WHERE ID = 1",
                              "INSERT INTO people (ID, NAME) VALUES (7, 'seven')",
                              "DELETE FROM people WHERE ID = 5"};
  for (const char* sql : statements) {
    QwRef<KyrCursor> cursor = Open(writer, sql);
    if (GetParam().writesRows)
      EXPECT_TRUE(cursor->Status().IsSuccess()) << sql << ": " << cursor->Status().GetMessage();
    else
      ExpectClearRefusal(cursor->Status(), sql);
  }
  std::vector<PersonRow> expected = kPeople;
  if (GetParam().writesRows) {
    expected[0].name = "changed";
    expected.push_back({7, "seven"});
    expected.erase(expected.begin() + 4);
  }
  EXPECT_EQ(Query(reader, "SELECT ID, NAME FROM people ORDER BY ID"), Expected(expected));
}

TEST_P(Conformance, TransactionsAreWhatTheMetadataSays) {
  KyrConnection& connection = Connect();
  XDatabaseDescriptorRef meta = connection.GetMetaData();
  ASSERT_TRUE(meta.is());
  EXPECT_EQ(meta->isCapable(static_cast<std::int16_t>(MetaCapability::Transactions)),
            GetParam().transactions);
  if (GetParam().transactions || !GetParam().writesRows) return;
  // Without transactions every change is written at once, and a rollback undoes nothing.
  ASSERT_TRUE(connection.BeginTrans());
  ASSERT_TRUE(
      Open(connection, "UPDATE people SET NAME = 'kept' WHERE ID = 1")->Status().IsSuccess());
  EXPECT_TRUE(connection.RollbackTrans());
  EXPECT_EQ(Query(Connect(), "SELECT NAME FROM people WHERE ID = 1"),
            std::vector<std::string>{"kept"});
}

TEST_P(Conformance, ErrorsGiveAClearStatus) {
  KyrConnection& connection = Connect();
  ExpectClearRefusal(Open(connection, "SELEC ID FROM people")->Status(), "bad syntax");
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
