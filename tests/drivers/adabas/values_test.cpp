// Values through the Adabas D driver, judged by psql on the database behind the stand-in client.
#include <cstdio>
#include <cstring>

#include "drivers/adabas/adabas_fixture.h"
#include "kyr/engine/status.h"
#include "kyr/engine/value_kind.h"
#include "kyr/engine/variant.h"

namespace kyr::test {
namespace {

using AdabasValues = AdabasTest;

// Gives a fixed layout such as "2024-02-29 13:45:07.25", with the date in the first ten characters
// and the time from index 11. The tests cut it at those places.
std::string Stamp(const XaqAny& value) {
  if (!value.hasValue()) return "NULL";
  const DateTime stamp = ODbVariant(value).toDateTime();
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%02u", stamp.GetYear(),
                stamp.GetMonth(), stamp.GetDay(), stamp.GetHour(), stamp.GetMin(), stamp.GetSec(),
                stamp.Get100Sec());
  return text;
}

// The length is passed along, so zero bytes inside the value are kept. An absent value reads
// "NULL" and an empty one "", which keeps the two apart.
std::string Bytes(const XaqAny& value) {
  if (!value.hasValue()) return "NULL";
  const ByteSequence bytes = ODbVariant(value).toBytes();
  return std::string(reinterpret_cast<const char*>(bytes.getConstArray()), bytes.getLen());
}

// Writes lower-case pairs, as the server's encode(..., 'hex') does, so the two texts can be
// compared directly.
std::string Hex(const std::string& bytes) {
  std::string hex;
  char pair[3];
  // The bytes are read as unsigned: a negative char such as 0x8a would print as ffffff8a, and the
  // three-byte buffer would keep only "ff".
  for (const unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

TEST_F(AdabasValues, ReadFromThePeerUnchanged) {
  Peer(
      "CREATE TABLE v (id integer PRIMARY KEY, big bigint, dec decimal(15,4), dbl double "
      "precision, txt varchar(30), fix char(5), day date, tim time, stamp timestamp); "
      "INSERT INTO v VALUES (1, 9223372036854775807, 12345.6789, 0.1, '', 'ab', '2024-02-29', "
      "'23:59:58', '2024-02-29 13:45:07.25'), (2, -9223372036854775808, -0.0001, -1e300, 'x  ', "
      "NULL, NULL, NULL, NULL)");
  // ID sorts the rows but is not selected, so value 1 is BIG. The first row holds the largest
  // bigint and an empty text, the second the smallest bigint and the NULLs.
  CursorRef cursor = Query("SELECT BIG, DEC, DBL, TXT, FIX, DAY, TIM, STAMP FROM V ORDER BY ID");
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0)) << cursor->Status().GetMessage();
  const ODbRow* row = cursor->GetCurrentRow();
  EXPECT_EQ(row->getValue(1).getINT64(), INT64_MAX);
  EXPECT_DOUBLE_EQ(row->getValue(2).getDouble(), 12345.6789);
  EXPECT_DOUBLE_EQ(row->getValue(3).getDouble(), 0.1);
  EXPECT_EQ(Show(row->getValue(4)), "") << "an empty text is no NULL";
  EXPECT_TRUE(row->getValue(4).hasValue());
  EXPECT_EQ(Show(row->getValue(5)), "ab") << "a fixed-length text loses its padding";
  // Dates and times arrive as stamps, the client's one calendar type.
  EXPECT_EQ(row->getValue(6).getTypeClass(), row->getValue(8).getTypeClass());
  // Only the half that the column really holds is compared: the date for DAY here, the time for
  // TIM on the next line.
  EXPECT_EQ(Stamp(row->getValue(6)).substr(0, 10), "2024-02-29");
  EXPECT_EQ(Stamp(row->getValue(7)).substr(11), "23:59:58.00");
  EXPECT_EQ(Stamp(row->getValue(8)), "2024-02-29 13:45:07.25");
  ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
  row = cursor->GetCurrentRow();
  EXPECT_EQ(row->getValue(1).getINT64(), INT64_MIN);
  EXPECT_DOUBLE_EQ(row->getValue(2).getDouble(), -0.0001);
  EXPECT_DOUBLE_EQ(row->getValue(3).getDouble(), -1e300);
  EXPECT_EQ(Show(row->getValue(4)), "x  ") << "a varying text keeps its blanks";
  for (std::uint16_t column : {5, 6, 7, 8}) EXPECT_FALSE(row->getValue(column).hasValue());
}

// Prepares one INSERT and runs it three times with new parameters, so a value or a NULL left over
// from the run before would show in the rows read back.
TEST_F(AdabasValues, WrittenAsTheyAre) {
  Peer(
      "CREATE TABLE w (id integer PRIMARY KEY, big bigint, dec decimal(15,4), txt "
      "varchar(30), day timestamp)");
  CursorRef cursor(Connection().CreateCursor(1, 0));
  ASSERT_TRUE(
      cursor->Prepare("INSERT INTO W (ID, BIG, DEC, TXT, DAY) VALUES (?, ?, ?, ?, ?)", false))
      << cursor->Status().GetMessage();
  // The optional members keep NULL apart from values that look like nothing: an empty text in the
  // first case, no text in the second.
  struct Case {
    std::int32_t id;
    std::optional<std::int64_t> big;
    double dec;
    std::optional<std::string> txt;
  };
  for (const Case& c : {Case{1, INT64_MAX, 12345.6789, ""}, Case{2, INT64_MIN, -0.5, std::nullopt},
                        Case{3, std::nullopt, 0, "Zo\xC3\xAB \xE6\x97\xA5"}}) {
    ODbRow& parameters = *cursor->GetParameterRow();
    AssignValue(*parameters[1], Int(c.id));
    XaqAny big;
    // An XaqAny without a value stands for NULL, so big is set only when the case has a number.
    if (c.big) big.setINT64(*c.big);
    AssignValue(*parameters[2], big);
    XaqAny dec;
    dec.setDouble(c.dec);
    AssignValue(*parameters[3], dec);
    AssignValue(*parameters[4], c.txt ? Text(*c.txt) : XaqAny());
    XaqAny day;
    // The date takes day, month, year, and the last part of the time is in hundredths, so 25 must
    // come back as .25.
    const DateTime stamp(Date(29, 2, 2024), Time(13, 45, 7, 25));
    day.set(&stamp, DateTime_getReflection());
    AssignValue(*parameters[5], day);
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetSQLState() << " "
                                << cursor->Status().GetMessage();
  }
  // coalesce makes a NULL readable as "NULL". The first row's empty text then shows as nothing
  // between two bars, and a driver that turned it into NULL would be noticed.
  EXPECT_EQ(PeerQuery("SELECT id, coalesce(big::text, 'NULL'), dec, coalesce(txt, 'NULL'), day "
                      "FROM w ORDER BY id"),
            "1|9223372036854775807|12345.6789||2024-02-29 13:45:07.25\n"
            "2|-9223372036854775808|-0.5000|NULL|2024-02-29 13:45:07.25\n"
            "3|NULL|0.0000|Zo\xC3\xAB \xE6\x97\xA5|2024-02-29 13:45:07.25");
}

TEST_F(AdabasValues, LongValuesArriveWholeWithKnownAndUnknownTotals) {
  // Two-byte characters in a text longer than a piece, so that pieces end inside characters.
  Peer(
      "CREATE TABLE l (id integer PRIMARY KEY, txt text, bin bytea); INSERT INTO l VALUES (1, "
      "repeat('\xC3\xA9', 5000) || 'x', decode(repeat('00ff7f', 3001), 'hex')), (2, '', '')");
  std::string text;
  // The text comes to 5000 * 2 + 1 = 10001 bytes and the binary value to 3001 * 3 = 9003.
  for (int i = 0; i < 5000; ++i) text += "\xC3\xA9";
  text += 'x';
  std::string bytes;
  // The length 3 is needed because the piece begins with a zero byte; without it the string would
  // end there and be empty.
  for (int i = 0; i < 3001; ++i) bytes += std::string("\x00\xff\x7f", 3);
  // The client may tell the full length of a long value or say that it doesn't know it. Both ways
  // must give the same text and bytes.
  for (const bool noTotal : {false, true}) {
    SCOPED_TRACE(noTotal ? "no total" : "known total");
    SetNoTotal(noTotal);
    CursorRef cursor = Query("SELECT TXT, BIN FROM L ORDER BY ID");
    ASSERT_TRUE(cursor->Move(KyrCursorPosition::First, 0)) << cursor->Status().GetMessage();
    EXPECT_EQ(Show(cursor->GetCurrentRow()->getValue(1)), text);
    EXPECT_EQ(Hex(Bytes(cursor->GetCurrentRow()->getValue(2))), Hex(bytes));
    // 01004 is the state for data cut on the right, which a read in pieces meets before the last
    // piece. It must not be left standing once the value is complete.
    EXPECT_NE(cursor->Status().GetSQLState(), "01004") << "a value read whole leaves no warning";
    // The second row's values are empty, so anything kept from the long ones before them would
    // show.
    ASSERT_TRUE(cursor->Move(KyrCursorPosition::Next, 1));
    EXPECT_EQ(Show(cursor->GetCurrentRow()->getValue(1)), "");
    EXPECT_EQ(Bytes(cursor->GetCurrentRow()->getValue(2)), "");
  }
  SetNoTotal(false);
}

TEST_F(AdabasValues, LongValuesAreSentWhole) {
  Peer("CREATE TABLE s (id integer PRIMARY KEY, txt text, bin bytea)");
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "\xE6\x97\xA5";  // 3 bytes each, 6000 characters
  std::string bytes;
  // The pattern repeats after 251 bytes and includes zero bytes, so a piece that is lost, sent
  // twice or out of place changes the hex text unless its length happens to be a multiple of 251.
  for (int i = 0; i < 9000; ++i) bytes += static_cast<char>(i % 251);
  CursorRef cursor(Connection().CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Prepare("INSERT INTO S (ID, TXT, BIN) VALUES (?, ?, ?)", false))
      << cursor->Status().GetMessage();
  ODbRow& parameters = *cursor->GetParameterRow();
  AssignValue(*parameters[1], Int(1));
  AssignValue(*parameters[2], Text(text));
  const ByteSequence sequence(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()));
  XaqAny binary;
  binary.set(&sequence, ByteSequence_getReflection());
  AssignValue(*parameters[3], binary);
  ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
  // length counts characters and octet_length counts bytes. 6000 with 18000 shows that no
  // three-byte character was split or lost on the way.
  EXPECT_EQ(PeerQuery("SELECT length(txt), octet_length(txt), encode(bin, 'hex') FROM s"),
            "6000|18000|" + Hex(bytes));
}

TEST_F(AdabasValues, AFailedReadFailsTheMoveWithTheClientsError) {
  Peer(
      "CREATE TABLE f (id integer PRIMARY KEY, txt text); INSERT INTO f VALUES (1, "
      "repeat('a', 9000))");
  // With these options Open does not move to the first row, so the row is first read by the Move
  // below, when FailRead is already set.
  CursorRef cursor(Connection().CreateCursor(
      1, CursorOptions{CursorOption::ForwardOnly, CursorOption::NoFirstMove}.ToBits()));
  ASSERT_TRUE(cursor->Open("SELECT TXT FROM F", false, KyrCursor::kKeep, KyrCursor::kKeep));
  FailRead(1);
  const bool moved = cursor->Move(KyrCursorPosition::Next, 1);
  FailRead(0);
  // The driver may refuse the move or leave the value empty, but it must not hand out a value. The
  // checks on the status then require the error in either case.
  EXPECT_FALSE(moved && cursor->GetCurrentRow()->getValue(1).hasValue())
      << "a value that could not be read is neither NULL nor cut";
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(cursor->Status().GetSQLState(), "58004");
}

TEST_F(AdabasValues, AResultThatCannotBeDescribedFailsTheOpen) {
  Peer("CREATE TABLE d (id integer PRIMARY KEY, bin bytea); INSERT INTO d VALUES (1, NULL)");
  // One plain integer column and one binary column, so that both kinds of result are covered. The
  // stored BIN is NULL, so the failure owes nothing to its value.
  for (const char* sql : {"SELECT ID FROM D", "SELECT BIN FROM D"}) {
    SCOPED_TRACE(sql);
    CursorRef cursor(Connection().CreateCursor(1, 0));
    // Set before Open, because the columns of the result are described while the statement is
    // being opened. Each statement gets a new cursor, so no error is carried over.
    FailDescribe(1);
    EXPECT_FALSE(cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep));
    FailDescribe(0);
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
    EXPECT_EQ(cursor->Status().GetSQLState(), "58004");
  }
}

TEST_F(AdabasValues, ABinaryParameterSendsTheBytesOfItsValue) {
  Peer("CREATE TABLE b (id integer PRIMARY KEY, bin bytea)");
  CursorRef cursor(Connection().CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Prepare("INSERT INTO B (ID, BIN) VALUES (?, ?)", false))
      << cursor->Status().GetMessage();
  std::int32_t number = 0x01020304;
  // The expected bytes are copied from the number in memory, so the test fits the machine's byte
  // order: 04030201 on a little-endian one.
  std::string numberBytes(reinterpret_cast<const char*>(&number), sizeof number);
  struct Case {
    std::int32_t id;
    XaqAny value;
  };
  for (const Case& c : {Case{1, Int(number)}, Case{2, Text("AB")}}) {
    AssignValue(*(*cursor->GetParameterRow())[1], Int(c.id));
    AssignValue(*(*cursor->GetParameterRow())[2], c.value);
    ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
  }
  // Text goes into a binary column as two-byte units, low byte first, so "AB" arrives as 41004200.
  // The length 4 keeps the zero bytes in the expected string.
  EXPECT_EQ(PeerQuery("SELECT id, encode(bin, 'hex') FROM b ORDER BY id"),
            "1|" + Hex(numberBytes) + "\n2|" + Hex(std::string("A\0B\0", 4)));
}

TEST_F(AdabasValues, AFailedSendFailsTheStatementAndWritesNothing) {
  Peer("CREATE TABLE g (id integer PRIMARY KEY, txt text)");
  CursorRef cursor(Connection().CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Prepare("INSERT INTO G (ID, TXT) VALUES (?, ?)", false));
  AssignValue(*(*cursor->GetParameterRow())[1], Int(1));
  AssignValue(*(*cursor->GetParameterRow())[2], Text(std::string(10000, 'z')));
  // Set after the statement is prepared and its values are assigned, so that Open is the call that
  // meets the failure. The count at the end shows that no row with part of the text was stored.
  FailSend(2);
  EXPECT_FALSE(cursor->Open());
  FailSend(0);
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(cursor->Status().GetSQLState(), "58004");
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM g"), "0");
}

TEST_F(AdabasValues, AParameterThatCannotBeBoundRunsNoStatement) {
  Peer("CREATE TABLE h (id integer PRIMARY KEY, txt text)");
  CursorRef cursor(Connection().CreateCursor(1, 0));
  ASSERT_TRUE(cursor->Prepare("INSERT INTO H (ID, TXT) VALUES (?, ?)", false));
  // ID is an integer column and "one" is no number, so this parameter can't be bound, while the
  // second one could.
  AssignValue(*(*cursor->GetParameterRow())[1], Text("one"));
  AssignValue(*(*cursor->GetParameterRow())[2], Text("first"));
  EXPECT_FALSE(cursor->Open());
  EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::Error);
  // S1000 is the general error state of ODBC, unlike the 58004 that the tests with a failing
  // client expect.
  EXPECT_EQ(cursor->Status().GetSQLState(), "S1000");
  EXPECT_EQ(PeerQuery("SELECT count(*) FROM h"), "0");
}

}  // namespace
}  // namespace kyr::test
