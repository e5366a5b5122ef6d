// Values in and out through both PostgreSQL drivers and both call sets: written through cursor
// edits (the engine's statements with parameters), judged by psql, and read back.

#include <cstdint>
#include <limits>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/table.h"
#include "kyr/engine/value_kind.h"

namespace kyr::test {
namespace {

// The length comes from the string, so zero bytes inside it count. An empty string gives a
// sequence of length zero, which is a value and must not turn into NULL on its way.
XaqAny Bytes(const std::string& bytes) {
  const ByteSequence sequence(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()));
  XaqAny any;
  any.set(&sequence, ByteSequence_getReflection());
  return any;
}

// Carries the value as a 64-bit integer, so that both limits of the type fit.
XaqAny Big(std::int64_t value) {
  XaqAny any;
  any.setINT64(value);
  return any;
}

// Gives two lower-case digits a byte, the high half first, as PostgreSQL's encode(bin, 'hex')
// does. The loop variable is unsigned because a negative char would index before the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
  return hex;
}

/// Text of `size` bytes whose three-byte characters stand across every piece boundary that a
/// driver may cut at: after 4095 bytes (8-bit pieces) and after 2047 characters (wide pieces).
std::string TextAcrossPieces(std::size_t size) {
  std::string text;
  while (text.size() < size) {
    const std::size_t at = text.size();
    // The tests are on byte offsets. The character that starts at 4093, for example, fills bytes
    // 4093 to 4095, so a cut after 4095 bytes falls inside it.
    if ((at >= 2040 && at < 2050) || (at % 4096 >= 4090) || at % 4096 < 4) {
      text += "\xE2\x82\xAC";  // the euro sign
    } else {
      text += static_cast<char>('a' + at % 26);
    }
  }
  while (text.size() > size) text.pop_back();
  // A character cut at the end would be no text: end on whole characters.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // Drops the lead byte whose followers went above, even when the last character was whole. The
  // text may thus be up to three bytes shorter than asked: 4096 gives 4093 bytes, and 1 gives an
  // empty text. Callers must compare with the text's own size.
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

std::string BytesOfSize(std::size_t size) {
  std::string bytes(size, '\0');
  // Seven and 256 share no factor, so each full run of 256 bytes holds every byte value once, zero
  // included. The i / 256 term shifts each run by one (byte 0 is 0, byte 256 is 1), so that a lost
  // or swapped run shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return bytes;
}

class Values : public OdbcTest {
 protected:
  Values() : table(Name("v")) {
    Peer("CREATE TABLE " + table +
         " (id INTEGER PRIMARY KEY, big BIGINT, dec NUMERIC(12,3), d DATE, tm TIME,"
         " ts TIMESTAMP, txt TEXT, bin BYTEA, ch CHAR(10), vc VARCHAR(50))");
  }

  /// Appends a row through a cursor on the table: the values by column name.
  bool Append(const std::vector<std::pair<std::string, XaqAny>>& values,
              KyrStatus* status = nullptr) {
    // The checks are EXPECT with a return by hand, since ASSERT cannot be used in a function that
    // returns a value.
    KyrTable* t = Connection().OpenTable(table);
    EXPECT_NE(t, nullptr) << Connection().Status().GetMessage();
    if (!t) return false;
    CursorRef cursor(t->OpenCursor(1, CursorOptions(CursorOption::Translate).ToBits()));
    EXPECT_TRUE(cursor) << t->Status().GetMessage();
    if (!cursor) return false;
    // The new row must be current before values are set, and nothing reaches the table until
    // UpdateRow. Columns that the caller leaves out are expected to end up NULL.
    EXPECT_TRUE(cursor->AppendRow()) << cursor->Status().GetMessage();
    const KyrColumns& columns = *cursor->GetResultColumns();
    for (const auto& [name, value] : values) {
      const std::uint16_t at = columns.FindPosition(name);
      EXPECT_NE(at, KyrColumns::kNotFound) << name;
      if (at != KyrColumns::kNotFound) SetValue(cursor->GetCurrentRow(), at, value);
    }
    // The result is returned without a check of its own, so each caller must assert it. The status
    // is copied out here because the cursor goes out of scope on return.
    const bool written = cursor->UpdateRow();
    if (status) *status = cursor->Status();
    return written;
  }

  /// The row of an id as a cursor reads it; empty when it cannot be read.
  CursorRef Read(int id) {
    // The tests address columns by their place in this list, counted from 1: big is 2, txt is 7,
    // bin is 8 and vc is 10. A change of order here must be followed there.
    return Query("SELECT id, big, dec, d, tm, ts, txt, bin, ch, vc FROM " + table +
                 " WHERE id = " + std::to_string(id));
  }

  std::string table;
};

using PgValues = Values;

TEST_P(PgValues, GoInAndComeOutUnchanged) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  XaqAny date;
  const Date day(29, 2, 2024);
  date.set(&day, Date_getReflection());
  XaqAny stamp;
  // The last argument of Time counts hundredths of a second: 25 is expected back from psql as .25.
  const DateTime moment(Date(31, 12, 1999), Time(23, 59, 58, 25));
  stamp.set(&moment, DateTime_getReflection());
  XaqAny time;
  const Time clock(7, 8, 9);
  time.set(&clock, Time_getReflection());
  XaqAny number;
  // The fraction is five eighths, which a double holds exactly and NUMERIC(12,3) keeps whole, so
  // the value read back can be compared for equality.
  number.setDouble(-12345.625);

  ASSERT_TRUE(Append({{"id", Int(1)},
                      {"big", Big(kMin)},
                      {"dec", number},
                      {"d", date},
                      {"tm", time},
                      {"ts", stamp},
                      {"txt", Text("")},
                      {"bin", Bytes("")},
                      {"ch", Text("ab")},
                      {"vc", Text("ends in blanks  ")}}));
  ASSERT_TRUE(Append({{"id", Int(2)}, {"big", Big(kMax)}}));
  // An empty value compared with '' prints t, while NULL would print nothing, so this tells the
  // two apart. The bar appended to vc makes its trailing blanks visible.
  EXPECT_EQ(PeerQuery("SELECT big, dec, d, tm, ts, txt = '', bin = '', ch, vc || '|' FROM " +
                      table + " WHERE id = 1"),
            std::to_string(kMin) +
                "|-12345.625|2024-02-29|07:08:09|1999-12-31 23:59:58.25|t|t|ab        |"
                "ends in blanks  |");
  EXPECT_EQ(PeerQuery("SELECT big, dec IS NULL, d IS NULL, txt IS NULL, bin IS NULL FROM " + table +
                      " WHERE id = 2"),
            std::to_string(kMax) + "|t|t|t|t");

  CursorRef first = Read(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(Connection().HasWideTypes(), GetParam().source == Source::PgUnicode)
      << "the Unicode driver takes the wide path, the ANSI driver the narrow one";
  const ODbRow* row = first->GetCurrentRow();
  EXPECT_EQ(first->GetResultColumns()->at(2)->type, KyrDatabaseType::BigInt);
  EXPECT_EQ(row->getValue(2).getINT64(), kMin);
  EXPECT_EQ((*row)[3]->toDouble(), -12345.625);
  EXPECT_EQ((*row)[4]->toDate(), day);
  EXPECT_EQ((*row)[5]->toTime(), clock);
  EXPECT_EQ((*row)[6]->toDateTime(), moment);
  EXPECT_EQ(TextOf(row, 7), "");
  EXPECT_FALSE((*row)[8]->isNull());
  EXPECT_EQ((*row)[8]->toBytes().getLen(), 0u);
  EXPECT_EQ(TextOf(row, 9), "ab") << "CHAR loses its trailing blanks";
  EXPECT_EQ(TextOf(row, 10), "ends in blanks  ");
  CursorRef second = Read(2);
  ASSERT_TRUE(second);
  // The upper limit is the harder case: a detour through double would round it to 2^63, whereas
  // the lower limit, a power of two, would survive one.
  EXPECT_EQ(second->GetCurrentRow()->getValue(2).getINT64(), kMax);
  for (const std::size_t column : {3u, 4u, 7u, 8u})
    EXPECT_TRUE((*second->GetCurrentRow())[column]->isNull()) << column;
}

TEST_P(PgValues, LongTextAndBytesArriveWholeAroundEveryPieceSize) {
  // The sizes stand on and next to 2048, 4096 and 8192 bytes, and the last, 3 MiB, takes many
  // pieces.
  const std::size_t sizes[] = {1, 2047, 2048, 4095, 4096, 4097, 8191, 8192, 8193, 3 << 20};
  int id = 0;
  for (const std::size_t size : sizes) {
    const std::string text = TextAcrossPieces(size);
    const std::string bytes = BytesOfSize(size);
    ++id;
    ASSERT_TRUE(Append({{"id", Int(id)}, {"txt", Text(text)}, {"bin", Bytes(bytes)}})) << size;
    EXPECT_EQ(PeerQuery("SELECT octet_length(txt), octet_length(bin) FROM " + table +
                        " WHERE id = " + std::to_string(id)),
              std::to_string(text.size()) + "|" + std::to_string(bytes.size()));
    // Compared inside EXPECT_TRUE, so that a mismatch reports the size and does not print
    // megabytes of text.
    EXPECT_TRUE(PeerQuery("SELECT txt FROM " + table + " WHERE id = " + std::to_string(id)) == text)
        << size;
    EXPECT_TRUE(PeerQuery("SELECT encode(bin, 'hex') FROM " + table +
                          " WHERE id = " + std::to_string(id)) == Hex(bytes))
        << size;
    CursorRef cursor = Read(id);
    ASSERT_TRUE(cursor);
    const ODbRow* row = cursor->GetCurrentRow();
    EXPECT_TRUE(TextOf(row, 7) == text) << "text of " << size << " bytes came back changed";
    const ByteSequence got = (*row)[8]->toBytes();
    // Built with an explicit length, because the pattern starts with a zero byte and would
    // otherwise read as empty.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(got.getConstArray()), got.getLen()) ==
                bytes)
        << "bytes of " << size << " came back changed";
  }
}

// Parameters of a statement that the engine translates are described by the driver, so that
// dates, stamps and bytes go as what they are.
TEST_P(PgValues, TranslatedParametersAreDescribedByTheDriver) {
  CursorRef cursor(Connection().CreateCursor(1, CursorOptions{CursorOption::Translate}.ToBits()));
  ASSERT_TRUE(cursor);
  ASSERT_TRUE(
      cursor->Prepare("INSERT INTO " + table + " (id, d, ts, bin) VALUES (?, ?, ?, ?)", false))
      << cursor->Status().GetMessage();
  XaqAny date;
  const Date day(29, 2, 2024);
  date.set(&day, Date_getReflection());
  XaqAny stamp;
  const DateTime moment(Date(29, 2, 2024), Time(13, 45, 7, 25));
  stamp.set(&moment, DateTime_getReflection());
  // The parameter row is fetched after Prepare and filled before Open. Its slots count from 1, so
  // the first marker is parameters[1].
  ODbRow& parameters = *cursor->GetParameterRow();
  AssignValue(*parameters[1], Int(7));
  AssignValue(*parameters[2], date);
  AssignValue(*parameters[3], stamp);
  // This literal may hold no zero byte, as the conversion to std::string would stop there.
  AssignValue(*parameters[4], Bytes("\x01\x02"));
  ASSERT_TRUE(cursor->Open()) << cursor->Status().GetMessage();
  EXPECT_EQ(PeerQuery("SELECT d, ts, encode(bin, 'hex') FROM " + table + " WHERE id = 7"),
            "2024-02-29|2024-02-29 13:45:07.25|0102");
}

// Runs every PgValues test once for each case in PostgresCases; the tests read their case through
// GetParam.
INSTANTIATE_TEST_SUITE_P(Odbc, PgValues, ::testing::ValuesIn(PostgresCases()), CaseName);

}  // namespace
}  // namespace kyr::test
