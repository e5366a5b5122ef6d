// The bytes of dBase table and memo files, judged by hand-made files.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kyr/file/dbase/dbf_format.h"
#include "kyr/file/dbase/memo_file.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

// Builds one 32-byte column descriptor: name from byte 0, type at 11, length at 16 and decimals at
// 17, with zeros elsewhere. A name of 11 characters fills its space completely and has no ending
// zero, a case that the decoder must handle.
std::string Descriptor(const char* name, char type, std::uint8_t length, std::uint8_t decimals) {
  std::string d(32, '\0');
  std::memcpy(d.data(), name, std::min<std::size_t>(std::strlen(name), 11));
  d[11] = type;
  d[16] = static_cast<char>(length);
  d[17] = static_cast<char>(decimals);
  return d;
}

// The header length counts the 32-byte file header, 32 bytes for each descriptor slot and one
// terminator byte, so one slot gives 65. The record length includes the deletion mark in front of
// the fields.
DbfHeader HeaderFor(std::size_t slots, std::uint16_t recordLength) {
  DbfHeader header;
  header.headerLength = static_cast<std::uint16_t>((slots + 1) * 32 + 1);
  header.recordLength = recordLength;
  return header;
}

TEST(DbfFormat, HeaderRoundTripsAndIsChecked) {
  DbfHeader header = HeaderFor(1, 11);
  header.version = 0x83;
  // Four different bytes make the byte order visible: the low byte 0x04 must come first, at offset
  // 4, and the high byte 0x01 last, at offset 7.
  header.recordCount = 0x01020304;
  std::array<std::uint8_t, 32> bytes{};
  header.Encode(bytes);
  EXPECT_EQ(bytes[4], 0x04);
  EXPECT_EQ(bytes[7], 0x01);
  EXPECT_EQ(bytes[8], 65);  // one field: header length 65
  DbfHeader back = DbfHeader::Decode(bytes);
  EXPECT_EQ(back.recordCount, header.recordCount);
  EXPECT_EQ(back.headerLength, 65);
  EXPECT_TRUE(back.IsValid());
  struct Case {
    std::uint8_t version;
    std::uint16_t headerLength, recordLength;
    bool valid;
  };
  // The first three cases differ only in the version byte and are accepted. A header length of 64
  // is one byte short of a file header, one descriptor and a terminator, and a record length of 0
  // has no room even for the deletion mark.
  for (const Case& c : {Case{0x03, 65, 11, true},
                        {0xF5, 65, 11, true},
                        {0x8B, 65, 11, true},
                        {0x30, 65, 11, false},
                        {0x03, 64, 11, false},
                        {0x03, 0, 11, false},
                        {0x03, 65, 0, false},
                        {0x02, 65, 11, false}}) {
    DbfHeader h;
    h.version = c.version;
    h.headerLength = c.headerLength;
    h.recordLength = c.recordLength;
    EXPECT_EQ(h.IsValid(), c.valid) << int(c.version) << " " << c.headerLength;
  }
  // Three fields need 4 * 32 + 1 = 129 bytes. For 2,100 fields the sum is 67,233, more than the
  // 16-bit length can hold, so there is no answer and no wrapped number.
  EXPECT_EQ(DbfHeader::LengthFor(3), 129);
  EXPECT_FALSE(DbfHeader::LengthFor(2100).has_value());
}

TEST(DbfFormat, DescriptorsStopAtTheTerminatorAndUseTheirOwnLengths) {
  // A header with room for more descriptors than it holds (as a FoxPro writer leaves it).
  std::string bytes = Descriptor("NAME", 'C', 10, 0) + Descriptor("AMOUNT", 'N', 7, 2) +
                      std::string(1, '\x0D') + std::string(263 + 31, '\0');
  // The 359 bytes built above give 11 slots although only two are filled, so the terminator must
  // end the list and not the slot count. The record length is 1 + 10 + 7 = 18.
  DbfHeader header = HeaderFor(bytes.size() / 32, 18);
  std::vector<DbfField> fields;
  ASSERT_TRUE(DecodeDbfFields(bytes, header, fields));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[1].name, "AMOUNT");
  // The first field starts after the deletion mark and takes 10 bytes, so the second one starts at
  // 11.
  EXPECT_EQ(fields[1].offset, 11u);
  // No terminator: the header length decides.
  ASSERT_TRUE(DecodeDbfFields(Descriptor("ELEVENCHARS", 'L', 1, 0), HeaderFor(1, 2), fields));
  // All 11 bytes belong to the name; a reader that expects an ending zero would run on into the
  // type letter.
  EXPECT_EQ(fields[0].name, "ELEVENCHARS");
  // A 'C' field's decimals byte is its high length byte when only that adds up.
  ASSERT_TRUE(DecodeDbfFields(Descriptor("LONG", 'C', 0x2C, 1), HeaderFor(1, 301), fields));
  // The length byte 0x2C is 44 and the decimals byte 1 adds 256, together 300. With the deletion
  // mark that makes the record length of 301, while 44 alone would not.
  EXPECT_EQ(fields[0].length, 300);
  // Fields beyond the record, or none at all, are refused.
  EXPECT_FALSE(DecodeDbfFields(Descriptor("A", 'C', 20, 0), HeaderFor(1, 11), fields));
  EXPECT_FALSE(
      DecodeDbfFields(std::string(1, '\x0D') + std::string(31, '\0'), HeaderFor(1, 1), fields));
}

TEST(DbfFormat, ValuesDecodeAsOtherWritersStoreThem) {
  // The text ends at the first zero byte, and then the blanks before it are trimmed. The explicit
  // length of 8 is needed because a plain literal would stop at the zero.
  EXPECT_EQ(DecodeDbfText(std::string_view("abc  \0xy", 8)), "abc");
  EXPECT_EQ(DecodeDbfText("     "), "");
  // Blanks are trimmed in runs of eight and one by one: every length of run must end alike.
  for (std::size_t blanks = 0; blanks <= 25; ++blanks) {
    // Counts from 0 to 25 cover no blanks, parts of a run, and one to three full runs of eight
    // with and without a rest. Blanks inside or in front of the text have to stay.
    EXPECT_EQ(DecodeDbfText("a b" + std::string(blanks, ' ')), "a b") << blanks;
    EXPECT_EQ(DecodeDbfText(std::string(blanks, ' ')), "") << blanks;
    EXPECT_EQ(DecodeDbfText(" x" + std::string(blanks, ' ') + std::string(1, '\0') + "yz "), " x")
        << blanks;
  }
  struct Number {
    std::string_view field;
    std::optional<double> value;
  };
  // A field counts as a number only if all of it is one. Surrounding blanks, ending zero bytes and
  // grouping commas are tolerated, while stars, doubled signs and trailing letters give NULL. So
  // do hexadecimal, nan and inf, which strtod would accept, and 1e400, which is too large for a
  // double.
  for (const Number& c : {Number{"  12.50", 12.5},
                          {std::string_view("-3\0\0\0", 5), -3.0},
                          {"*****", std::nullopt},
                          {"     ", std::nullopt},
                          {"abc", std::nullopt},
                          {"1e3", 1000.0},
                          {"+7", 7.0},
                          {"1,200.00", 1200.0},
                          {"12abc", std::nullopt},
                          {"1-2", std::nullopt},
                          {"0x1A", std::nullopt},
                          {"12 34", std::nullopt},
                          {"nan", std::nullopt},
                          {"-NAN", std::nullopt},
                          {"inf", std::nullopt},
                          {"-infinity", std::nullopt},
                          {"1e400", std::nullopt},
                          {"+-5", std::nullopt},
                          {"-+5", std::nullopt},
                          {"++5", std::nullopt},
                          {"+.5", 0.5}})
    EXPECT_EQ(DecodeDbfNumber(c.field), c.value) << c.field;
  struct Dates {
    std::string_view field;
    std::uint32_t word;  // 0: NULL
  };
  // Eight digits are not enough, the day must exist. 2000 was a leap year and 1900 was not, so
  // February 29 is accepted in the first and is NULL in the second.
  for (const Dates& c : {Dates{"20010101", 20010101},
                         {"2001010 ", 0},
                         {"        ", 0},
                         {"00000000", 0},
                         {"20011301", 0},
                         {"20010230", 0},
                         {"20000229", 20000229},
                         {"19000229", 0}}) {
    // A missing date is turned into 0, so one comparison covers both valid dates and NULL.
    auto date = DecodeDbfDate(c.field);
    EXPECT_EQ(date ? date->GetDate() : 0u, c.word) << c.field;
  }
  struct Logical {
    char letter;
    std::optional<bool> value;
  };
  // Upper and lower case count alike. A question mark or a blank means that nothing was entered,
  // which is NULL and not false.
  for (const Logical& c : {Logical{'T', true},
                           {'t', true},
                           {'y', true},
                           {'J', true},
                           {'j', true},
                           {'F', false},
                           {'n', false},
                           {'?', std::nullopt},
                           {' ', std::nullopt}})
    EXPECT_EQ(DecodeDbfLogical(std::string(1, c.letter)), c.value) << c.letter;
  // The block number is stored as ten digits with leading zeros. A blank field gives 0, which
  // stands for no memo value.
  EXPECT_EQ(DecodeDbfMemoBlock("0000000012"), 12u);
  EXPECT_EQ(DecodeDbfMemoBlock("          "), 0u);
}

TEST(DbfFormat, NumbersReadAsTheCLibraryReadsThem) {
  // Short decimals take a quicker way than long ones and exponents: both must round as strtod
  // does, and a field that is not one number from end to end reads as NULL.
  for (const char* text : {"0",
                           "-0",
                           "-0.00",
                           "7",
                           "12.50",
                           "-12.50",
                           ".5",
                           "-.5",
                           "1.",
                           "0.1",
                           "0.3",
                           "2.675",
                           "999999999999999",
                           "99999999999.9999",
                           "0.000000000000001",
                           "1234567890123456",
                           "12345678901234.567",
                           "9007199254740993",
                           "-999999999.99",
                           "00000000012.34",
                           "1e3",
                           "4.35",
                           "1.005",
                           "123456.785",
                           "0.1000000000000001",
                           "1.2.3",
                           "1-",
                           "12 34",
                           "-",
                           ".",
                           "--1",
                           "-."}) {
    // strtod is the judge here. It leaves `end` at the start when it finds no number and at the
    // first character it cannot use otherwise: "1.2.3" stops at ".3" and "-" at its beginning. A
    // value is expected only if something was read and nothing is left over.
    char* end = nullptr;
    const double expected = std::strtod(text, &end);
    const std::optional<double> decoded = DecodeDbfNumber(text);
    ASSERT_EQ(decoded.has_value(), end != text && *end == '\0') << text;
    if (!decoded) continue;
    // The match must be exact to the last bit. 9007199254740993, for example, is 2^53 + 1, which
    // no double can hold, so both sides have to round it the same way.
    EXPECT_EQ(*decoded, expected) << text;
    // -0.0 and 0.0 compare equal, so the sign needs a check of its own for texts such as "-0.00".
    EXPECT_EQ(std::signbit(*decoded), std::signbit(expected)) << text;
  }
}

TEST(DbfFormat, DayNumbersCountFromTheNullDate) {
  using namespace std::chrono;
  // Day 0 is January 1, 1900, so 19000101 must give 0 and 18991231 must give -1.
  const sys_days nullDay = year{1900} / January / 1;
  for (const char* text :
       {"19000101", "18991231", "20000229", "19700101", "20010301", "00000101", "00000229",
        "00000301", "00040229", "99991231", "16000229", "21000228"}) {
    // The digits are split by division: 20010301 gives year 2001, month 3 and day 1. Texts with
    // leading zeros are still read as decimal, so "00000101" is January 1 of year 0.
    const int word = std::atoi(text);
    const year_month_day date{year{word / 10000}, month{static_cast<unsigned>(word / 100 % 100)},
                              day{static_cast<unsigned>(word % 100)}};
    ASSERT_TRUE(date.ok()) << text;
    const std::optional<double> number = DecodeDbfDayNumber(text);
    ASSERT_TRUE(number) << text;
    // The standard calendar supplies the expected count independently, with leap days far before
    // and after 1900 among the dates.
    EXPECT_EQ(*number, static_cast<double>((sys_days(date) - nullDay).count())) << text;
  }
  // None of these is a date: leap days in years without one, month 13 or 0, day 0, April 31, and
  // texts of eight characters that are not all digits.
  for (const char* text : {"19000229", "21000229", "20011301", "20010001", "20010100", "20010431",
                           "2001010 ", "        ", "00000000", "2001-1-1"})
    EXPECT_FALSE(DecodeDbfDayNumber(text)) << text;
}

TEST(DbfFormat, ValuesEncodeIntoTheirFields) {
  char field[5];
  double stored = 0;
  // "12.50" fills the five characters exactly. `stored` returns the number that the written text
  // stands for, so that the caller knows what a later read will give.
  ASSERT_TRUE(EncodeDbfNumber(12.5, 2, field, stored));
  EXPECT_EQ(std::string(field, 5), "12.50");
  EXPECT_EQ(stored, 12.5);
  // 123.4 with two decimals is "123.40", six characters for a field of five, so it is refused and
  // not cut.
  EXPECT_FALSE(EncodeDbfNumber(123.4, 2, field, stored));
  EXPECT_EQ(std::string(field, 5), "12.50") << "a refused number leaves the field";
  // One decimal cannot hold -1.25. `stored` must then be the rounded number that the field decodes
  // to, not the one passed in.
  ASSERT_TRUE(EncodeDbfNumber(-1.25, 1, field, stored));
  EXPECT_EQ(stored, DecodeDbfNumber(std::string_view(field, 5)));
  char date[8];
  ASSERT_TRUE(EncodeDbfDate(Date(20010101), date));
  EXPECT_EQ(std::string(date, 8), "20010101");
  // Year 10000 would need nine digits, and the field has eight.
  EXPECT_FALSE(EncodeDbfDate(Date(100000101), date));
  char memo[10];
  ASSERT_TRUE(EncodeDbfMemoBlock(12, memo));
  EXPECT_EQ(std::string(memo, 10), "0000000012");
  // A cut never splits a UTF-8 character.
  char text[4];
  // Only three of the four bytes fit, and the third is the first half of é. The half character is
  // dropped and a blank fills the field.
  EncodeDbfText("ab\xC3\xA9", TextEncoding::System, std::span<char>(text, 3));
  EXPECT_EQ(std::string(text, 3), "ab ");
  // In Windows-1252 the byte 0xE9 is a whole character, so it stays and only the x is cut off.
  EncodeDbfText("ab\xE9x", TextEncoding::Windows1252, std::span<char>(text, 3));
  EXPECT_EQ(std::string(text, 3), "ab\xE9");
}

class MemoFile : public ::testing::Test {
 protected:
  StreamModes Writing() {
    // NoCreate means that opening does not make the file, so a test has to create or write it
    // first.
    return StreamModes{StreamMode::Read, StreamMode::Write, StreamMode::NoCreate,
                       StreamMode::ShareDenyWrite};
  }
  test::TempDir dir_;
  // Built from dir_, so it must be declared after it.
  std::string path_ = dir_ / "t.dbt";
};

TEST(DbfFormat, NumbersEncodeAsPrintfWritesThem) {
  // printf's fixed-point text, zero-filled to the field, or a refusal when it is longer.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // A whole number between -1,000,000 and 1,000,000 is scaled by a power of two from 2^-30 to
    // 2^9. That adds no rounding, so the inputs are exact and range from tiny fractions to
    // hundreds of millions.
    const double value = std::ldexp(static_cast<double>(random() % 2000001) - 1000000.0,
                                    static_cast<int>(random() % 40) - 30);
    const int decimals = static_cast<int>(random() % 6);
    // Fields are 4 to 19 characters wide, short enough that many of the larger values must be
    // refused.
    const std::size_t length = 4 + random() % 16;
    char expected[96];
    const int written = std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
    // Filled with x so that a byte the encoder fails to write shows up in the comparison.
    std::string field(length, 'x');
    double stored = 0;
    const bool fits = EncodeDbfNumber(value, static_cast<std::uint8_t>(decimals),
                                      std::span<char>(field.data(), length), stored);
    // snprintf returns the full length of the text, which decides whether it fits. A text exactly
    // as long as the field is still accepted.
    ASSERT_EQ(fits, static_cast<std::size_t>(written) <= length) << expected;
    if (!fits) continue;
    std::string want(expected, static_cast<std::size_t>(written));
    // The number stands at the left and zero bytes fill the rest of the field.
    want.resize(length, '\0');
    ASSERT_EQ(field, want);
    // The expected value is read back from the printed text, because rounding to the decimals may
    // have changed the original.
    ASSERT_EQ(stored, std::strtod(expected, nullptr)) << expected;
  }
}

TEST(DbfFormat, DecimalFractionsAndTiesEncodeAsPrintfWritesThem) {
  // Values written in decimal (amounts in hundredths, tenths of thousandths), halves that are
  // exact ties, their neighbours one unit in the last place away, and negatives that round to
  // zero: each as printf writes it.
  std::mt19937_64 random(11);
  // 0.125 and 2.5 are exact halves at two and zero decimals. 1.005 and 2.675 only look like
  // halves, as their doubles lie slightly to one side. The two large values lie next to 2^40.
  std::vector<double> values = {0.125,           2.5,  -2.5, 0.5,   1.5,   1e-20, -1e-20,
                                -0.001,          -0.0, 0.0,  0.005, 1.005, 2.675, 1099511627775.5,
                                1099511627776.25};
  for (int i = 0; i < 20000; ++i) {
    const double units = static_cast<double>(random() % 2000000001) - 1000000000.0;
    const double value = units / std::pow(10.0, static_cast<double>(random() % 5));
    values.push_back(value);
    // The closest doubles above and below show whether a value near a half is rounded by its exact
    // size; a shortcut that scales and rounds could treat all three alike.
    values.push_back(std::nextafter(value, 1e300));
    values.push_back(std::nextafter(value, -1e300));
    values.push_back(std::ldexp(units, -static_cast<int>(random() % 4)) / 10);
  }
  for (const double value : values) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      char expected[96];
      const int written = std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
      // Wide enough for all of these values: the longest, 1099511627776.25 with four decimals,
      // takes 18 characters. A refusal here is therefore a failure.
      std::string field(24, 'x');
      double stored = 0;
      ASSERT_TRUE(EncodeDbfNumber(value, static_cast<std::uint8_t>(decimals),
                                  std::span<char>(field.data(), field.size()), stored))
          << expected;
      std::string want(expected, static_cast<std::size_t>(written));
      want.resize(field.size(), '\0');
      ASSERT_EQ(field, want) << decimals << " decimals";
      ASSERT_EQ(stored, std::strtod(expected, nullptr)) << expected;
    }
  }
}

TEST(DbfFormat, EveryScaleOfAFieldEncodesAsPrintfWritesIt) {
  // Binary fractions over a wide range of sizes, decimal values written to as many decimals as
  // they are given in, and ties at the last decimal with their neighbours, for every scale up to
  // 15: each as printf writes it.
  std::mt19937_64 random(15);
  for (int decimals = 0; decimals <= 15; ++decimals) {
    SCOPED_TRACE(std::to_string(decimals) + " decimals");
    // The value of the last decimal place, 0.01 for two decimals, from which the amounts and
    // halves below are built.
    const double unit = std::pow(10.0, -decimals);
    for (int i = 0; i < 6000; ++i) {
      // A random integer of up to 53 bits fits a double exactly, and the division by up to 2^89
      // only moves its binary point.
      const double binary = std::ldexp(static_cast<double>(random() % (std::uint64_t{1} << 53)),
                                       -static_cast<int>(random() % 90));
      const double written = static_cast<double>(random() % 100000000000) * unit;
      // Half a unit is added to a whole number of units: with two decimals, 12 becomes about
      // 0.125, midway between 0.12 and 0.13.
      const double tie = (static_cast<double>(random() % 100000) + 0.5) * unit;
      const double sign = random() % 2 ? -1.0 : 1.0;
      // The last value moves the half one place to the right, where it no longer sits at the
      // rounding position.
      for (const double value : {binary, written, tie, std::nextafter(tie, 0.0),
                                 std::nextafter(tie, 1e300), tie * 0.1}) {
        char expected[96];
        const int length = std::snprintf(expected, sizeof expected, "%.*f", decimals, sign * value);
        // The longest text here has a sign, 16 digits, a point and 15 decimals, 33 characters in
        // all, so the field has room for it.
        std::string field(40, 'x');
        double stored = 0;
        const bool fits = EncodeDbfNumber(sign * value, static_cast<std::uint8_t>(decimals),
                                          std::span<char>(field.data(), field.size()), stored);
        ASSERT_EQ(fits, length <= 40) << expected;
        if (!fits) continue;
        std::string want(expected, static_cast<std::size_t>(length));
        want.resize(field.size(), '\0');
        ASSERT_EQ(field, want) << expected;
      }
    }
  }
}

TEST_F(MemoFile, DBase3ValuesStayInTheirBlockOrMoveToTheEnd) {
  IoError error = IoError::None;
  // A new file is one header block of 512 bytes. Its first four bytes hold the next free block,
  // lowest byte first, which is 1 because block 0 is the header.
  ASSERT_TRUE(KyrDBFMemoFile::Create(String(path_), error));
  std::string fresh = test::ReadFile(path_);
  ASSERT_EQ(fresh.size(), 512u);
  EXPECT_EQ(fresh.substr(0, 4), std::string("\x01\0\0\0", 4));
  KyrDBFMemoFile memo;
  ASSERT_TRUE(memo.Open(String(path_), Writing()));
  // The version byte of the table tells which memo layout to expect; 0x83 selects dBase III.
  ASSERT_EQ(memo.ReadHeader(0x83), DbfMemoResult::Ok);
  EXPECT_EQ(memo.Type(), DbfMemoType::DBase3);
  std::uint32_t block = 0;
  // `block` goes in as the value's present block and comes out as the one used. Coming in as 0 it
  // means that the value has no block yet, so the text is appended.
  ASSERT_EQ(memo.Write({std::string(100, 'a')}, block), DbfMemoResult::Ok);
  EXPECT_EQ(block, 1u);
  ASSERT_EQ(memo.Write({std::string(510, 'b')}, block), DbfMemoResult::Ok);
  EXPECT_EQ(block, 1u) << "510 bytes and two end marks fit one block";
  // 511 bytes and two end marks need 513, one more than the block holds, so the value cannot stay
  // in block 1.
  ASSERT_EQ(memo.Write({std::string(511, 'c')}, block), DbfMemoResult::Ok);
  EXPECT_EQ(block, 2u) << "appended at the block boundary after the end";
  // Long values are read whole.
  std::uint32_t longBlock = 0;
  std::string big(200000, 'x');
  // A single different byte far inside the text shows if a chunk is lost, repeated or moved, which
  // a run of equal letters would hide.
  big[150000] = 'y';
  ASSERT_EQ(memo.Write({big}, longBlock), DbfMemoResult::Ok);
  DbfMemoValue value;
  ASSERT_EQ(memo.Read(longBlock, value), DbfMemoResult::Ok);
  EXPECT_EQ(value.bytes, big);
  // Block 2 is read after the long value was appended, which shows that the append left its
  // neighbour intact.
  ASSERT_EQ(memo.Read(2, value), DbfMemoResult::Ok);
  EXPECT_EQ(value.bytes, std::string(511, 'c'));
  // dBase III ends a value at 0x1A or a zero byte: such values cannot be stored.
  std::uint32_t refused = 0;
  EXPECT_EQ(memo.Write({std::string("a\x1A"
                                    "b")},
                       refused),
            DbfMemoResult::Unstorable);
  EXPECT_EQ(memo.Write({std::string("a\0b", 3)}, refused), DbfMemoResult::Unstorable);
  // A refused write must leave the block number alone, so that a table would not point to a value
  // that was never stored.
  EXPECT_EQ(refused, 0u);
  // The file has about 400 blocks at this point, so block 999 lies beyond its end.
  EXPECT_EQ(memo.Read(999, value), DbfMemoResult::Damaged);
  memo.Close();
  std::string bytes = test::ReadFile(path_);
  // The next free block is read from the header byte by byte, lowest first.
  std::uint32_t next = static_cast<unsigned char>(bytes[0]) |
                       static_cast<unsigned char>(bytes[1]) << 8 |
                       static_cast<unsigned char>(bytes[2]) << 16;
  // The size is rounded up to whole blocks, since the last value need not fill its block. The
  // header must name the first block after everything written.
  EXPECT_EQ(next, (bytes.size() + 511) / 512);
}

TEST_F(MemoFile, DBase4AndFoxProLayoutsReadAndWrite) {
  // A dBase IV memo file with 64-byte blocks and one value of 100 bytes at block 8.
  std::string bytes(512, '\0');
  // The next free block is 10: the header takes 512 bytes and the value 128, together 640, which
  // is ten blocks of 64. Block numbers count from the start of the file, so the value at byte 512
  // is in block 8.
  bytes[0] = 10;
  bytes[20] = 64;
  std::string value(100, 'v');
  // The length 0x6C is 108, which is the 8 bytes of the value's own header and 100 of text. The
  // dBase IV length includes that header.
  std::string block1 = std::string("\xFF\xFF\x08\x00", 4) + std::string("\x6C\0\0\0", 4) + value;
  bytes += block1 + std::string(128 - block1.size(), '\0');
  test::WriteFile(path_, bytes);
  KyrDBFMemoFile memo;
  ASSERT_TRUE(memo.Open(String(path_), Writing()));
  ASSERT_EQ(memo.ReadHeader(0x8B), DbfMemoResult::Ok);
  EXPECT_EQ(memo.Type(), DbfMemoType::DBase4);
  EXPECT_EQ(memo.BlockSize(), 64u);
  DbfMemoValue read;
  ASSERT_EQ(memo.Read(8, read), DbfMemoResult::Ok);
  EXPECT_EQ(read.bytes, value);
  std::uint32_t block = 8;
  // 120 bytes and the header make 128, exactly the two blocks the old value took up, so it is
  // overwritten in place.
  ASSERT_EQ(memo.Write({std::string(120, 'w')}, block), DbfMemoResult::Ok);
  EXPECT_EQ(block, 8u) << "128 bytes with the header fit the two blocks";
  // One byte more needs 129 and thus a third block. The value moves to the end of the file, which
  // is block 10.
  ASSERT_EQ(memo.Write({std::string(121, 'z')}, block), DbfMemoResult::Ok);
  EXPECT_EQ(block, 10u);
  ASSERT_EQ(memo.Read(10, read), DbfMemoResult::Ok);
  EXPECT_EQ(read.bytes, std::string(121, 'z'));
  // A length beyond the file is a damaged value.
  memo.Close();
  bytes = test::ReadFile(path_);
  // Byte 5 of the block is the second byte of the length. Setting it to 0x40 makes the length at
  // least 16,384, far more than the file holds, and the reader must notice this before it trusts
  // the number.
  bytes[512 + 5] = 0x40;
  test::WriteFile(path_, bytes);
  ASSERT_TRUE(memo.Open(String(path_), Writing()));
  ASSERT_EQ(memo.ReadHeader(0x8B), DbfMemoResult::Ok);
  EXPECT_EQ(memo.Read(8, read), DbfMemoResult::Damaged);
  memo.Close();

  // FoxPro: big-endian, a kind word, block size at offset 6.
  std::string fox(512, '\0');
  fox[3] = 2;
  // The block size is a 16-bit number at bytes 6 and 7 with the high byte first, so 64 goes into
  // byte 7.
  fox[7] = 64;  // block size 64
  // Kind 1 marks a text and the length 5 follows, both with the high byte first. Unlike in dBase
  // IV, the length leaves out the 8 header bytes. The padding of 51 completes one block of 64, and
  // byte 512 is again block 8.
  fox += std::string("\0\0\0\x01\0\0\0\x05hello", 13) + std::string(51, '\0');
  test::WriteFile(path_, fox);
  ASSERT_TRUE(memo.Open(String(path_), Writing()));
  ASSERT_EQ(memo.ReadHeader(0xF5), DbfMemoResult::Ok);
  EXPECT_EQ(memo.Type(), DbfMemoType::FoxPro);
  ASSERT_EQ(memo.Read(8, read), DbfMemoResult::Ok);
  EXPECT_EQ(read.bytes, "hello");
  EXPECT_FALSE(read.binary);
  std::uint32_t binary = 0;
  // The zero byte and 0x1A that dBase III refuses are allowed here, because the stored length and
  // not an end mark closes the value. The flag must survive the round trip as well.
  ASSERT_EQ(memo.Write({std::string("\0\x1A\xFF", 3), true}, binary), DbfMemoResult::Ok);
  ASSERT_EQ(memo.Read(binary, read), DbfMemoResult::Ok);
  EXPECT_TRUE(read.binary);
  EXPECT_EQ(read.bytes, std::string("\0\x1A\xFF", 3));
  std::uint32_t large = 0;
  // Written without the binary flag, yet read back with it: at this size the length decides and
  // not the stored kind.
  ASSERT_EQ(memo.Write({std::string(65527, 't')}, large), DbfMemoResult::Ok);
  ASSERT_EQ(memo.Read(large, read), DbfMemoResult::Ok);
  EXPECT_TRUE(read.binary) << "values from 65527 bytes come as bytes";
  memo.Close();
  // With a block size of 0 no block number could be turned into a place in the file, so the header
  // itself must be refused before a value is read.
  fox[7] = 0;
  test::WriteFile(path_, fox);
  ASSERT_TRUE(memo.Open(String(path_), Writing()));
  EXPECT_EQ(memo.ReadHeader(0xF5), DbfMemoResult::Damaged) << "block size 0";
}

}  // namespace
}  // namespace kyr
