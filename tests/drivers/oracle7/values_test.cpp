#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "kyr/cursor/row.h"
#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/encoding.h"
#include "kyr/platform/time/date_time.h"
#include "oracle7_fixture.h"

namespace kyr::test {
namespace {

using Oracle7Values = Oracle7Test;

XaqAny Int64(std::int64_t v) {
  XaqAny value;
  value.setINT64(v);
  return value;
}
XaqAny Real(double v) {
  XaqAny value;
  value.setDouble(v);
  return value;
}
XaqAny Text(const std::string& text) {
  XaqAny value;
  value.setString(StringToOUString(text, TextEncoding::System));
  return value;
}
XaqAny Bytes(const std::string& bytes) {
  XaqAny value;
  const ByteSequence sequence(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()));
  value.set(&sequence, ByteSequence_getReflection());
  return value;
}
XaqAny Moment(const DateTime& moment) {
  XaqAny value;
  value.set(&moment, DateTime_getReflection());
  return value;
}

void Set(KyrCursor& cursor, std::size_t i, const XaqAny& value) {
  (*cursor.GetParameterRow())[i]->set(value.get(), value.getReflection());
}

constexpr const char* kTable =
    "CREATE TABLE V (ID NUMBER(10,0), BIG NUMBER(19,0), FRACTION NUMBER(12,4), "
    "STAMP DATE, BYTES RAW(16), LONGTEXT LONG, NAME VARCHAR2(40))";

TEST_F(Oracle7Values, ParametersReachTheServerWholeAndReadBackTheSame) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, kTable);
  CursorHold insert(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(
      insert->Prepare("INSERT INTO V (ID, BIG, FRACTION, STAMP, BYTES, LONGTEXT, NAME) VALUES (?, "
                      "?, ?, ?, ?, ?, ?)",
                      false))
      << insert->Status().GetMessage();
  ASSERT_EQ(insert->GetParameterRow()->size(), 8u);
  const std::string longText(20000, 'x');
  const std::string bytes("\x00\x01\xff\x7f", 4);
  const struct {
    std::int64_t id;
    std::int64_t big;
  } rows[] = {{1, std::numeric_limits<std::int64_t>::max()},
              {2, std::numeric_limits<std::int64_t>::min() + 1}};
  for (const auto& row : rows) {
    Set(*insert.get(), 1, Int64(row.id));
    Set(*insert.get(), 2, Int64(row.big));
    Set(*insert.get(), 3, Real(-1234.5678));
    Set(*insert.get(), 4, Moment(DateTime(Date(31, 12, 1999), Time(23, 59, 58))));
    Set(*insert.get(), 5, Bytes(bytes));
    Set(*insert.get(), 6, Text(longText));
    Set(*insert.get(), 7, Text(row.id == 1 ? "Zoë" : ""));
    ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  }
  // NULL in every column but the key.
  Set(*insert.get(), 1, Int64(3));
  for (std::size_t i = 2; i <= 7; ++i)
    (*insert->GetParameterRow())[i]->set(nullptr, Void_getReflection());
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  insert->Close();

  EXPECT_EQ(Pg("SELECT id, big, fraction, stamp, encode(bytes, 'hex'), length(longtext), name "
               "FROM v ORDER BY id"),
            (PgRows{{"1", "9223372036854775807", "-1234.5678", "1999-12-31 23:59:58", "0001ff7f",
                     "20000", "Zoë"},
                    {"2", "-9223372036854775807", "-1234.5678", "1999-12-31 23:59:58", "0001ff7f",
                     "20000", "null"},
                    {"3", "null", "null", "null", "null", "null", "null"}}));

  CursorHold read(Query(*connection, "SELECT ID, BIG, FRACTION, STAMP, NAME FROM V ORDER BY ID"));
  ASSERT_TRUE(read->Status().IsSuccess()) << read->Status().GetMessage();
  const PgRows got = Rows(*read.get());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0][1], "9223372036854775807");
  EXPECT_EQ(got[1][1], "-9223372036854775807");
  EXPECT_EQ(got[0][2].substr(0, 10), "-1234.5678");
  EXPECT_EQ(got[0][4], "Zoë");
  EXPECT_EQ(got[2], (std::vector<std::string>{"3", "null", "null", "null", "null"}));
}

TEST_F(Oracle7Values, NumbersArriveWholeWhateverTheirDescribedType) {
  Pg("CREATE TABLE w (small numeric(5,0), plain numeric)");
  Pg("INSERT INTO w VALUES (40000, 2.5), (-32769, 3)");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold read(Query(
      *connection, "SELECT SMALL, PLAIN, AVG(PLAIN) FROM W GROUP BY SMALL, PLAIN ORDER BY SMALL"));
  ASSERT_TRUE(read->Status().IsSuccess()) << read->Status().GetMessage();
  EXPECT_EQ(Rows(*read.get()), (PgRows{{"-32769", "3", "3"}, {"40000", "2.5", "2.5"}}));
}

TEST_F(Oracle7Values, DecimalParametersKeepEveryDigitAndNumbersBeyondTheirTypeFail) {
  Pg("CREATE TABLE d (id numeric(10,0), amount numeric(19,4), big numeric(19,0))");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold insert(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(insert->Prepare("INSERT INTO D (ID, AMOUNT) VALUES (?, ?)", false))
      << insert->Status().GetMessage();
  // Neither value survives a trip through a double.
  const struct {
    std::int64_t id;
    XaqAny amount;
  } rows[] = {{1, Text("123456789012345.6789")}, {2, Int64(123456789012345)}};
  for (const auto& row : rows) {
    Set(*insert.get(), 1, Int64(row.id));
    Set(*insert.get(), 2, row.amount);
    ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  }
  insert->Close();
  EXPECT_EQ(Pg("SELECT amount FROM d ORDER BY id"),
            (PgRows{{"123456789012345.6789"}, {"123456789012345.0000"}}));
  // Compared with the column, the parameter is described as a DECIMAL.
  CursorHold find(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(find->Prepare("SELECT ID FROM D WHERE AMOUNT = ?", false))
      << find->Status().GetMessage();
  ASSERT_EQ(find->GetParameterColumns()->at(1)->type, KyrDatabaseType::Decimal);
  Set(*find.get(), 1, Text("123456789012345.6789"));
  ASSERT_TRUE(find->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << find->Status().GetMessage();
  EXPECT_EQ(Rows(*find.get()), (PgRows{{"1"}}));
  // Nor is a fraction cut from a parameter compared with an integer column.
  CursorHold byId(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(byId->Prepare("SELECT AMOUNT FROM D WHERE ID = ?", false))
      << byId->Status().GetMessage();
  ASSERT_EQ(byId->GetParameterColumns()->at(1)->type, KyrDatabaseType::Integer);
  const struct {
    XaqAny id;
    std::size_t rows;
  } ids[] = {{Real(1.5), 0}, {Real(2), 1}, {Text("1.0"), 1}, {Text("1.5"), 0}};
  for (const auto& c : ids) {
    Set(*byId.get(), 1, c.id);
    byId->Open(KyrCursor::kKeep, KyrCursor::kKeep);
    EXPECT_NE(byId->Status().GetCode(), KyrStatusCode::Error) << byId->Status().GetMessage();
    EXPECT_EQ(Rows(*byId.get()).size(), c.rows) << TextOf(c.id);
  }

  // NUMBER(19,0) holds more than 64 bits do; such a value is not delivered rounded.
  Pg("INSERT INTO d VALUES (3, NULL, 9999999999999999999), (4, NULL, 9223372036854775807)");
  CursorHold read(Query(*connection, "SELECT BIG FROM D WHERE ID = 3"));
  EXPECT_EQ(read->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_NE(read->Status().GetMessage().find("BIG"), std::string::npos)
      << read->Status().GetMessage();
  CursorHold fits(Query(*connection, "SELECT BIG FROM D WHERE ID = 4"));
  EXPECT_EQ(Rows(*fits.get()), (PgRows{{"9223372036854775807"}}));
}

TEST_F(Oracle7Values, ALongOfExactlyItsBufferFitsAndALongerOneFails) {
  Pg("CREATE TABLE l (id integer, body oracle7_dictionary.long_text)");
  Pg("INSERT INTO l VALUES (1, repeat('a', 10000)), (2, repeat('b', 10001))");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold read(Query(*connection, "SELECT BODY FROM L ORDER BY ID"));
  ASSERT_TRUE(read->Status().IsSuccess()) << read->Status().GetMessage();
  ASSERT_FALSE(read->IsEOF());
  EXPECT_EQ(TextOf(read->GetCurrentRow()->getValue(1)), std::string(10000, 'a'));
  EXPECT_FALSE(read->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(read->Status().GetNativeError(), 1406) << read->Status().GetMessage();
}

TEST_F(Oracle7Values, TextGoesAndComesInTheConnectionsCharacterSet) {
  setenv("NLS_LANG", "AMERICAN_AMERICA.WE8MSWIN1252", 1);
  Pg("CREATE TABLE c (name varchar(20))");
  KyrConnection* connection = Open("CHARSET=ANSI");
  ASSERT_NE(connection, nullptr);
  CursorHold insert(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(insert->Prepare("INSERT INTO C (NAME) VALUES (?)", false))
      << insert->Status().GetMessage();
  Set(*insert.get(), 1, Text("Grüße €"));
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  insert->Close();
  EXPECT_EQ(Pg("SELECT name FROM c"), (PgRows{{"Grüße €"}}));
  CursorHold read(Query(*connection, "SELECT NAME FROM C WHERE NAME = 'Grüße €'"));
  EXPECT_EQ(Rows(*read.get()), (PgRows{{"Grüße €"}}));
}

TEST_F(Oracle7Values, ATextLongerThanItsColumnIsRefusedNotCut) {
  Pg("CREATE TABLE s (name varchar(3))");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold insert(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(insert->Prepare("INSERT INTO S (NAME) VALUES (?)", false));
  Set(*insert.get(), 1, Text("abcdef"));
  EXPECT_FALSE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep));
  EXPECT_EQ(insert->Status().GetNativeError(), 1401) << insert->Status().GetMessage();
  EXPECT_EQ(Pg("SELECT count(*) FROM s"), (PgRows{{"0"}}));
}

TEST_F(Oracle7Values, APreparedQueryOpenedAgainReadsTheRowsOfItsNewParameters) {
  Pg("CREATE TABLE r (id integer, name varchar(10)); INSERT INTO r VALUES (1, 'one'), (2, 'two')");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold query(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(query->Prepare("SELECT ID, NAME FROM R WHERE ID = ?", false))
      << query->Status().GetMessage();
  for (const auto& [id, name] : {std::pair{1, "one"}, {2, "two"}, {1, "one"}}) {
    Set(*query.get(), 1, Int64(id));
    ASSERT_TRUE(query->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << query->Status().GetMessage();
    EXPECT_EQ(Rows(*query.get()), (PgRows{{std::to_string(id), name}})) << id;
  }
}

TEST_F(Oracle7Values, APreparedStatementReplacedByAnotherRunsTheNewOne) {
  Pg("CREATE TABLE r (id integer, name varchar(10)); INSERT INTO r VALUES (1, 'one'), (2, 'two')");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold query(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(query->Prepare("SELECT NAME FROM R WHERE ID = 1", false))
      << query->Status().GetMessage();
  ASSERT_TRUE(query->Prepare("SELECT ID, NAME FROM R WHERE ID = 2", false))
      << query->Status().GetMessage();
  ASSERT_TRUE(query->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << query->Status().GetMessage();
  EXPECT_EQ(Rows(*query.get()), (PgRows{{"2", "two"}}));
  query->Close();
  ASSERT_TRUE(query->Prepare("SELECT NAME FROM R WHERE ID = ?", false))
      << query->Status().GetMessage();
  ASSERT_TRUE(query->Prepare("SELECT ID FROM R WHERE ID = ?", false))
      << query->Status().GetMessage();
  Set(*query.get(), 1, Int64(1));
  ASSERT_TRUE(query->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << query->Status().GetMessage();
  EXPECT_EQ(Rows(*query.get()), (PgRows{{"1"}}));
}

TEST_F(Oracle7Values, ParameterMarkersBecomeBindNames) {
  Pg("CREATE TABLE m (id integer, name varchar(10)); INSERT INTO m VALUES (1, 'a?'), (2, 'b')");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold query(connection->CreateCursor(1, 0x08));
  ASSERT_TRUE(query->Prepare("SELECT NAME FROM M WHERE ID = ? OR NAME = 'a?'", false))
      << query->Status().GetMessage();
  Set(*query.get(), 1, Int64(2));
  ASSERT_TRUE(query->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << query->Status().GetMessage();
  std::string sent;
  for (int i = 0; i < ReceivedCount(); ++i) {
    if (Received(i).starts_with("SELECT NAME")) sent = Received(i);
  }
  // Only the marker outside the quotes is a parameter.
  EXPECT_EQ(sent, "SELECT NAME FROM " + User() + ".M WHERE ID = :a1 OR NAME = 'a?'");
  PgRows rows = Rows(*query.get());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (PgRows{{"a?"}, {"b"}}));
}

}  // namespace
}  // namespace kyr::test
