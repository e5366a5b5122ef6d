/*
 * Values are sent through prepared parameters or read through cursors and compared with what H2's
 * own shell writes or reads, so a mistake made in both directions cannot cancel itself out.
 * Parameter and result rows count from 1. A prepared cursor is run by Open and may be run again
 * after new values are set. The samples sit at the edges of the types: integers beyond a double's
 * precision, long texts and bytes, old dates, empty values and NULL.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "jdbc_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"
#include "kyr/platform/component/reflection.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

// This is 9007199254740993, the first whole number a double cannot hold; passed through one it
// would become 9007199254740992.
constexpr std::int64_t kBeyondDoubles = (std::int64_t{1} << 53) + 1;
const Date kLastDay(31, 12, 1999);
// The last argument counts hundredths, so 50 reads as .5 in the text of the database.
const DateTime kLastMoment(kLastDay, Time(23, 59, 58, 50));

/// Text beyond the BMP and beyond 64 KiB.
std::string LongText() {
  // The text is 70011 bytes in UTF-8 but 70006 units in UTF-16, because each emoji takes four
  // bytes against two units and the u with dots takes two bytes against one unit. Confusing the
  // two lengths would cut or overrun it. The emoji at the end shows whether the tail arrives.
  return "a\xF0\x9F\x98\x80\xC3\xBC" + std::string(70000, 'x') + "\xF0\x9F\x98\x80";
}

// Needs a count of at least 1, as the first byte is written without a check. The pattern 0, 8, 15,
// 22 wraps at 256 (index 37 gives 260, stored as 4), so a shifted piece is noticed, and the
// leading zero catches code that ends a value at a zero byte.
std::vector<std::uint8_t> Bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  bytes[0] = 0;
  return bytes;
}

std::string Hex(const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<const std::uint8_t*>(data)[i];
    // The high half comes first, as SQL's X'..' expects: 0xC3 becomes "c3".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

XaqAny Value(std::int64_t number) {
  XaqAny value;
  value.setINT64(number);
  return value;
}
XaqAny Value(const std::string& text) {
  XaqAny value;
  // The test texts are UTF-8 bytes, so the system encoding has to be UTF-8 for them to convert as
  // meant.
  value.setString(StringToOUString(text, TextEncoding::System));
  return value;
}
XaqAny Value(const std::vector<std::uint8_t>& bytes) {
  XaqAny value;
  const ByteSequence sequence(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // The address and the type description must belong together, since the bare pointer says nothing
  // about what it points to. The two overloads below follow the same rule.
  value.set(&sequence, ByteSequence_getReflection());
  return value;
}
XaqAny Value(const Date& date) {
  XaqAny value;
  value.set(&date, Date_getReflection());
  return value;
}
XaqAny Value(const DateTime& moment) {
  XaqAny value;
  value.set(&moment, DateTime_getReflection());
  return value;
}

constexpr const char* kTable =
    "CREATE TABLE T(ID INT PRIMARY KEY, BI BIGINT, T VARCHAR(100000), B VARBINARY(30000), "
    "D DATE, TS TIMESTAMP(2), X DECIMAL(10,2), BO BOOLEAN)";
/// The long values as the peer writes them, in a table E.
std::string PeerExpectation() {
  // The text goes into E as the hex of its UTF-8 bytes, which keeps the script plain ASCII. No
  // encoding between this test and the shell can then alter the expected value.
  const std::string text = LongText();
  const std::vector<std::uint8_t> bytes = Bytes(20000);
  return "CREATE TABLE E(T VARBINARY(100000), B VARBINARY(30000)); INSERT INTO E VALUES (X'" +
         Hex(text.data(), text.size()) + "', X'" + Hex(bytes.data(), bytes.size()) + "')";
}

/// The peer compares the long values itself: its shell cuts long columns.
constexpr const char* kPeerRead =
    "SELECT T.ID, T.BI, STRINGTOUTF8(T.T) = E.T, T.B = E.B, T.D, T.TS, T.X, T.BO FROM T, E "
    "ORDER BY T.ID";

using JdbcValues = H2Test;

TEST_F(JdbcValues, ParametersReachTheDatabaseExactly) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, kTable);
  CursorHold insert(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(insert->Prepare(
      "INSERT INTO T (ID, BI, T, B, D, TS, X, BO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", false))
      << insert->Status().GetMessage();
  ODbRow& parameters = *insert->GetParameterRow();
  // Eight markers and the unused entry 0 make nine. The loops below rely on this shift.
  ASSERT_EQ(parameters.size(), 9u);
  XaqAny decimal;
  // The decimal column is given a double on purpose; the database must still end up with exactly
  // 12.34.
  decimal.setDouble(12.34);
  XaqAny truth;
  truth.setBOOL(true);
  const std::vector<XaqAny> values{
      Value(std::int64_t{1}), Value(kBeyondDoubles), Value(LongText()), Value(Bytes(20000)),
      Value(kLastDay),        Value(kLastMoment),    decimal,           truth};
  // Value i belongs to parameter i + 1, so the key at index 0 goes to parameter 1.
  for (std::size_t i = 0; i < values.size(); ++i)
    parameters[i + 1]->set(values[i].get(), values[i].getReflection());
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  EXPECT_EQ(insert->GetRowCount(), 1);
  // Run again with NULL for all but the key.
  const XaqAny second = Value(std::int64_t{2});
  // The statement is not prepared again. Long values were bound in the first run, so this run also
  // shows that nothing of them lingers once NULL is set.
  parameters[1]->set(second.get(), second.getReflection());
  // Starts at 2, because 1 is the primary key and cannot be NULL.
  for (std::size_t i = 2; i < parameters.size(); ++i)
    parameters[i]->set(nullptr, Void_getReflection());
  ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  insert->Close();

  // E has a single row, so the join with T in kPeerRead yields each row of T once. For row 2 the
  // comparisons with NULL give null rather than FALSE.
  PeerScript(PeerExpectation());
  EXPECT_EQ(Peer(kPeerRead),
            (PeerRows{{"1", "9007199254740993", "TRUE", "TRUE", "1999-12-31",
                       "1999-12-31 23:59:58.5", "12.34", "TRUE"},
                      {"2", "null", "null", "null", "null", "null", "null", "null"}}));
}

TEST_F(JdbcValues, DaysBeforeTheGregorianCalendarAreWrittenAndReadAsTheDatabaseHoldsThem) {
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  Execute(*connection, "CREATE TABLE T(ID INT, D DATE, TS TIMESTAMP(2))");
  CursorHold insert(connection->CreateCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
  ASSERT_TRUE(insert->Prepare("INSERT INTO T (ID, D, TS) VALUES (?, ?, ?)", false))
      << insert->Status().GetMessage();
  ODbRow& parameters = *insert->GetParameterRow();
  // 4 and 15 October 1582 are neighbouring days in a calendar that switches from Julian to
  // Gregorian, and the first three cases would move by several days if one were used on the way.
  // The database counts Gregorian throughout, so the written day must stay as it is. Hundredths
  // below ten need their zero: 4 becomes ".04".
  const struct {
    std::int64_t id;
    Date day;
    Time clock;
    const char* peerDay;
    const char* peerMoment;
  } cases[] = {{1, Date(10, 3, 1500), Time(12, 34, 56, 50), "1500-03-10", "1500-03-10 12:34:56.5"},
               {2, Date(1, 1, 1000), Time(0, 0, 0, 0), "1000-01-01", "1000-01-01 00:00:00"},
               {3, Date(4, 10, 1582), Time(23, 59, 59, 99), "1582-10-04", "1582-10-04 23:59:59.99"},
               {4, Date(15, 10, 1582), Time(1, 2, 3, 4), "1582-10-15", "1582-10-15 01:02:03.04"}};
  for (const auto& c : cases) {
    const std::vector<XaqAny> values{Value(c.id), Value(c.day), Value(DateTime(c.day, c.clock))};
    for (std::size_t i = 0; i < values.size(); ++i)
      parameters[i + 1]->set(values[i].get(), values[i].getReflection());
    ASSERT_TRUE(insert->Open(KyrCursor::kKeep, KyrCursor::kKeep)) << insert->Status().GetMessage();
  }
  insert->Close();
  PeerRows expected;
  for (const auto& c : cases) expected.push_back({c.peerDay, c.peerMoment});
  // The cast lets the database write the moment as text itself, so no conversion of the shell
  // stands between the stored value and the comparison.
  EXPECT_EQ(Peer("SELECT D, CAST(TS AS VARCHAR) FROM T ORDER BY ID"), expected);

  // What the database holds reads back as it is.
  connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, "SELECT D, TS FROM T ORDER BY ID",
                          CursorOptions(CursorOption::ForwardOnly).ToBits()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peerDay);
    // Checked before the row is followed. It also catches a failed Move of the round before, whose
    // result is not looked at.
    ASSERT_TRUE(cursor->GetCurrentRow() && !cursor->IsEOF()) << cursor->Status().GetMessage();
    const ODbRow& row = *cursor->GetCurrentRow();
    EXPECT_EQ(ODbVariant(row.getValue(1)).toDate(), c.day);
    EXPECT_EQ(ODbVariant(row.getValue(2)).toDateTime(), DateTime(c.day, c.clock));
    // After the fourth case this runs past the last row and returns false, which is expected here.
    cursor->Move(KyrCursorPosition::Next, 1);
  }
}

TEST_F(JdbcValues, ResultsArriveWithTheirTypes) {
  const std::vector<std::uint8_t> bytes = Bytes(20000);
  // The emoji and the u with dots are written as Unicode escapes, so the script is ASCII and still
  // produces the same text as LongText(). Row 2 gets an empty text and empty bytes, with its other
  // columns left NULL.
  PeerScript(std::string(kTable) +
             "; INSERT INTO T VALUES (1, 9007199254740993, U&'a\\+01F600\\00fc" +
             std::string(70000, 'x') + "\\+01F600', X'" + Hex(bytes.data(), bytes.size()) +
             "', DATE '1999-12-31', TIMESTAMP '1999-12-31 23:59:58.5', 12.34, TRUE);" +
             "INSERT INTO T (ID, T, B) VALUES (2, '', X'')");
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  // ID is selected last, so the columns under test keep the positions 1 to 7.
  CursorHold cursor(Query(*connection, "SELECT BI, T, B, D, TS, X, BO, ID FROM T ORDER BY ID"));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  const KyrColumns& columns = *cursor->GetResultColumns();
  EXPECT_EQ(columns.at(1)->type, KyrDatabaseType::BigInt);
  EXPECT_EQ(columns.at(7)->type, KyrDatabaseType::Bit);
  EXPECT_EQ(columns.at(6)->scale, 2);

  const ODbRow& row = *cursor->GetCurrentRow();
  // The kind is settled first: a BIGINT delivered as a double would have lost its last digit
  // before any comparison.
  ASSERT_EQ(KindOf(row.getValue(1)), ValueKind::Int64);
  EXPECT_EQ(row.getValue(1).getINT64(), kBeyondDoubles);
  EXPECT_EQ(row.getValue(2).getString(), StringToOUString(LongText(), TextEncoding::System));
  const ByteSequence read = ODbVariant(row.getValue(3)).toBytes();
  EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.end()), bytes);
  EXPECT_EQ(ODbVariant(row.getValue(4)).toDate(), kLastDay);
  EXPECT_EQ(ODbVariant(row.getValue(5)).toDateTime(), kLastMoment);
  EXPECT_DOUBLE_EQ(row.getValue(6).getDouble(), 12.34);
  EXPECT_TRUE(row.getValue(7).getBOOL());

  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  const ODbRow& empty = *cursor->GetCurrentRow();
  EXPECT_EQ(KindOf(empty.getValue(2)), ValueKind::String) << "an empty text is no NULL";
  // Column 3 is in this list although row 2 was given X'' there: empty bytes are expected to
  // arrive without a value, unlike the empty text in column 2.
  for (std::size_t column : {1u, 3u, 4u, 5u, 6u, 7u})
    EXPECT_FALSE(empty.getValue(column).hasValue()) << "column " << column;
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
  // NoData, not Error, marks the regular end of the rows.
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
}

TEST_F(JdbcValues, EachRowReadsAsTheDatabaseHoldsItWhateverTheRowBefore) {
  // Texts go long, NULL, short, so that what a row before left shows; the emoji stands outside
  // the 16-bit plane.
  PeerScript(
      "CREATE TABLE R(ID INT, S SMALLINT, F REAL, DB DOUBLE, TM TIME, V VARCHAR(50));"
      "INSERT INTO R VALUES (1, -7, 1.5, 0.25, TIME '23:59:58', U&'long \\20ac text \\+01F600'),"
      " (2, NULL, NULL, NULL, NULL, NULL), (3, 0, -0.5, 1e300, TIME '00:00:01', 'x'),"
      " (4, 32767, 0, 0, TIME '12:00:00', '')");
  // The shell's reading of the texts serves as the expected value, so the escapes need not be
  // decoded here a second time.
  const PeerRows peer = Peer("SELECT ID, V FROM R ORDER BY ID");
  ASSERT_EQ(peer.size(), 4u);
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, "SELECT ID, S, F, DB, TM, V FROM R ORDER BY ID",
                          CursorOptions(CursorOption::ForwardOnly).ToBits()));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  struct Expected {
    std::int16_t s;
    float f;
    double db;
    Time tm;
  };
  // The fractions 1.5, 0.25 and -0.5 are exact in binary and can be compared for equality. 1e300
  // is far beyond a float, so the double column must not pass through one. The empty entry for row
  // 2 just keeps the index at id - 1.
  const Expected expected[] = {{-7, 1.5f, 0.25, Time(23, 59, 58)},
                               {},
                               {0, -0.5f, 1e300, Time(0, 0, 1)},
                               {32767, 0, 0, Time(12, 0, 0)}};
  for (int id = 1; id <= 4; ++id) {
    SCOPED_TRACE("row " + std::to_string(id));
    if (id > 1) {
      ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1)) << cursor->Status().GetMessage();
    }
    const ODbRow& row = *cursor->GetCurrentRow();
    EXPECT_EQ(row.getValue(1).getINT32(), id);
    const XaqAny& text = row.getValue(6);
    // A missing value is turned into "null" as the shell writes it. Row 4 holds an empty text,
    // which must therefore compare as "" and not as "null".
    EXPECT_EQ(text.hasValue() ? OUStringToString(text.getString(), TextEncoding::System) : "null",
              peer[id - 1][1]);
    if (id == 2) {
      // Row 1 filled these columns, so a value that shows here would be left over from it.
      for (std::size_t column = 2; column <= 6; ++column)
        EXPECT_FALSE(row.getValue(column).hasValue()) << "column " << column;
      continue;
    }
    const Expected& e = expected[id - 1];
    EXPECT_EQ(row.getValue(2).getINT16(), e.s);
    EXPECT_EQ(row.getValue(3).getFloat(), e.f);
    EXPECT_EQ(row.getValue(4).getDouble(), e.db);
    EXPECT_EQ(ODbVariant(row.getValue(5)).toTime(), e.tm);
  }
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
}

TEST_F(JdbcValues, DecimalsReadAsTheNearestDoubleOfTheirDigitsAndDaysAsTheirDate) {
  // Narrow decimals, a full-scale one and one too wide for a double's digits; days at the
  // calendar's edges and around the epoch, and two before the Gregorian calendar began.
  PeerScript(
      "CREATE TABLE N(ID INT, A DECIMAL(12,2), B DECIMAL(15,15), C DECIMAL(30,10), D DATE);"
      "INSERT INTO N VALUES (1, 9999999999.99, 0.999999999999999, "
      "12345678901234567890.0123456789, DATE '1600-02-29'),"
      " (2, -0.01, 0.000000000000001, -0.1, DATE '2000-02-29'), (3, 0, 0, 0, DATE '9999-12-31'),"
      " (4, NULL, NULL, NULL, NULL), (5, 0.1, 0.3, 1234567.89, DATE '1970-01-01'),"
      " (6, -1234567890.12, 0.123456789012345, -0.0000000001, DATE '1969-12-31'),"
      " (7, 42.42, 0.5, 1, DATE '1582-10-15'), (8, 0.07, 0.1, 2.5, DATE '2100-03-01'), (9, 1, 0.1, "
      "1, DATE '1500-03-10'), (10, 1, 0.1, 1, DATE '1000-01-01')");
  // The same statement goes to the shell and to the cursor, so rows and columns of the two results
  // line up by index.
  const std::string read = "SELECT A, B, C, D FROM N ORDER BY ID";
  const PeerRows peer = Peer(read);
  ASSERT_EQ(peer.size(), 10u);
  KyrConnection* connection = Open();
  ASSERT_NE(connection, nullptr);
  CursorHold cursor(Query(*connection, read, CursorOptions(CursorOption::ForwardOnly).ToBits()));
  ASSERT_TRUE(cursor->Status().IsSuccess()) << cursor->Status().GetMessage();
  for (std::size_t i = 0; i < peer.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    if (i > 0) {
      ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1)) << cursor->Status().GetMessage();
    }
    const ODbRow& row = *cursor->GetCurrentRow();
    for (std::size_t column = 1; column <= 3; ++column) {
      // The shell's row counts from 0 and the cursor's from 1, hence the difference of one.
      const std::string& digits = peer[i][column - 1];
      if (digits == "null") {
        EXPECT_FALSE(row.getValue(column).hasValue()) << "column " << column;
        continue;
      }
      ASSERT_EQ(KindOf(row.getValue(column)), ValueKind::Double) << "column " << column;
      // strtod gives the double nearest to the printed digits, so exact equality is asked for, not
      // closeness. 12345678901234567890.0123456789 has 30 digits, far more than a double keeps,
      // and must still round to that same neighbour.
      EXPECT_EQ(row.getValue(column).getDouble(), std::strtod(digits.c_str(), nullptr))
          << "column " << column << " holds " << digits;
    }
    if (peer[i][3] == "null") {
      EXPECT_FALSE(row.getValue(4).hasValue());
      // This goes on to the next row, so the date has to remain the last check in the loop.
      continue;
    }
    const Date day = ODbVariant(row.getValue(4)).toDate();
    char text[16];
    // Padding to four and two digits matches the form of the shell: 10 March 1500 becomes
    // "1500-03-10". Ten characters and the closing zero fit well into the 16.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{day.GetYear()},
                  unsigned{day.GetMonth()}, unsigned{day.GetDay()});
    EXPECT_EQ(text, peer[i][3]);
  }
  // The cursor must end where the shell's result does, so an eleventh row would fail here.
  EXPECT_FALSE(cursor->Move(KyrCursorPosition::Next, 1));
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData);
}

}  // namespace
}  // namespace kyr::test
