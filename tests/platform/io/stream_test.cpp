/*
 * Exercises the buffered file stream and the memory stream, with plain strings as the measure of
 * what they should hold. Byte order, stored strings, line reading, error state and the key are
 * checked through whichever of the two suits the case. Reading and writing move one common
 * position, so the tests seek back before they read what they wrote. Errors stay on a stream until
 * they are reset, and written files are compared after Close.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/memory_stream.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Truncating lets one path serve every buffer size in turn, each run starting with an empty file
// like its empty model.
constexpr StreamModes kCreate{StreamMode::Read, StreamMode::Write, StreamMode::Truncate,
                              StreamMode::ShareDenyNone};
constexpr StreamModes kReadOnly{StreamMode::Read, StreamMode::NoCreate, StreamMode::ShareDenyNone};

// Random seeks, reads, writes and size changes through the buffer must leave the stream and the
// file exactly as a plain string would be after the same steps.
TEST(QwFileStream, BehavesLikeAStringUnderRandomSeeksReadsAndWrites) {
  const TempDir dir;
  // Transfers are at most 150 bytes, so these sizes make them fit in the buffer, cross its edges
  // or exceed it.
  for (const std::size_t bufferSize : {0, 1, 7, 64, 4096, 32768}) {
    SCOPED_TRACE(bufferSize);
    const std::string path = dir / "random.bin";
    QwFileStream stream(path, kCreate);
    ASSERT_TRUE(stream.IsOpen());
    stream.SetBufferSize(bufferSize);
    std::string model;
    // A fixed seed for each buffer size makes a failing step repeatable.
    std::mt19937 random(static_cast<std::uint32_t>(bufferSize + 1));
    // Both ends are included, so upTo(9) picks one of ten cases: three write, three read, two
    // seek, one goes to the end and one changes the size.
    auto upTo = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    std::size_t position = 0;
    for (int step = 0; step < 3000; ++step) {
      switch (upTo(9)) {
        case 0:
        case 1:
        case 2: {  // write
          std::string bytes(1 + upTo(150), '\0');
          for (char& c : bytes) c = static_cast<char>(upTo(255));
          ASSERT_EQ(stream.Write(bytes.data(), bytes.size()), bytes.size());
          // The position may lie past the end, and the gap then reads as zero bytes. With size 10,
          // position 15 and 4 bytes to write, the size becomes 19 and bytes 10 to 14 are zero.
          if (model.size() < position + bytes.size()) model.resize(position + bytes.size());
          model.replace(position, bytes.size(), bytes);
          position += bytes.size();
          break;
        }
        case 3:
        case 4:
        case 5: {  // read
          std::string bytes(upTo(150), '\0');
          const std::size_t got = stream.Read(bytes.data(), bytes.size());
          // The sizes are unsigned, so without the first test a position past the end would wrap
          // the difference around to a huge count.
          const std::size_t expected =
              position >= model.size() ? 0 : std::min(bytes.size(), model.size() - position);
          ASSERT_EQ(got, expected) << "step " << step;
          // An empty read may stand past the end of the model, where substr would throw.
          if (got) {
            ASSERT_EQ(bytes.substr(0, got), model.substr(position, got)) << "step " << step;
          }
          position += got;
          stream.ResetError();  // the end-of-data warning of a short read
          break;
        }
        case 6:
        case 7:
          // Up to 20 bytes past the end are allowed, and the seek alone must not make the file
          // grow.
          position = upTo(model.size() + 20);
          ASSERT_EQ(stream.Seek(position), position);
          break;
        case 8:
          ASSERT_EQ(stream.Seek(QwStream::kSeekToEnd), model.size());
          position = model.size();
          break;
        case 9: {
          const std::size_t size = upTo(model.size() + 20);
          // The new size may fall below the position, which stays where it is; the check of Tell
          // after the switch relies on that.
          ASSERT_TRUE(stream.SetStreamSize(size));
          model.resize(size);
          break;
        }
      }
      ASSERT_EQ(stream.Tell(), position);
      ASSERT_EQ(stream.GetSize(), model.size()) << "step " << step;
      ASSERT_EQ(stream.GetError(), IoError::None) << "step " << step;
    }
    // Bytes may still wait in the buffer until Close, so the file is compared only after it.
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(ReadFile(path), model);
  }
}

TEST(QwStream, WritesIntegersInTheChosenByteOrder) {
  struct Case {
    NumberFormatInt format;
    std::string bytes;
  };
  for (const Case& c :
       {Case{NumberFormatInt::LittleEndian, std::string("\x01\x34\x12\x78\x56\x34\x12", 7)},
        Case{NumberFormatInt::BigEndian, std::string("\x01\x12\x34\x12\x34\x56\x78", 7)}}) {
    QwMemoryStream stream;
    stream.SetNumberFormatInt(c.format);
    stream << std::uint8_t{1} << std::uint16_t{0x1234} << std::uint32_t{0x12345678};
    EXPECT_EQ(stream.GetData(), c.bytes);
    stream.Seek(0);
    std::uint8_t byte = 0;
    std::uint16_t word = 0;
    std::uint32_t longWord = 0;
    stream >> byte >> word >> longWord;
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(longWord, 0x12345678u);
    EXPECT_EQ(stream.GetError(), IoError::None);
  }
}

TEST(QwStream, StoresAStringAsItsLengthAndItsBytes) {
  QwMemoryStream stream;
  const String text("a\0\xC3\xA9z", 5);
  stream << text << String() << 'x' << "zero-terminated";
  // The length takes four bytes, low byte first, and counts bytes, not characters: 5 for this text
  // with its zero byte and two-byte letter. A char and a C string are written without a length, so
  // the total is 4 + 5 + 4 + 1 + 15 = 29.
  EXPECT_EQ(stream.GetData(), std::string("\x05\0\0\0a\0\xC3\xA9z\0\0\0\0xzero-terminated", 29));
  stream.Seek(0);
  // The old contents show that reading an empty string clears the target.
  String first = "old", second = "old";
  char c = 0;
  stream >> first >> second >> c;
  EXPECT_EQ(first, text);
  EXPECT_EQ(second, "");
  EXPECT_EQ(c, 'x');
}

TEST(QwStream, RefusesAStringLengthBeyondWhatIsLeft) {
  // Four bytes follow the length, so 5 is the smallest that is too large. The other two are the
  // largest signed and unsigned 32-bit values, where adding a position in 32 bits would overflow.
  for (const std::uint32_t length : {5u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    QwMemoryStream stream(std::string_view("\0\0\0\0abcd", 8));
    stream.Seek(0);
    stream << length;
    stream.Seek(0);
    String text = "old";
    stream >> text;
    EXPECT_EQ(text, "");
    EXPECT_EQ(stream.GetError(), IoError::BadData) << length;
  }
}

TEST(QwStream, ShortReadsDeliverWhatThereIsAndWarn) {
  QwMemoryStream stream(std::string_view("\x01\x02\x03", 3));
  std::uint32_t value = 99;
  stream >> value;
  // Three of the four bytes are there, yet the integer is not filled in part: it becomes 0 instead
  // of keeping 99.
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(stream.IsEof());
  EXPECT_EQ(stream.GetError(), IoError::EndOfData);
  EXPECT_TRUE(IsSuccess(stream.GetError()));
  // A warning does not stop later reads, and stays until it is reset.
  stream.Seek(1);
  std::uint16_t word = 0;
  stream >> word;
  EXPECT_EQ(word, 0x0302);
  // The end flag follows the latest read, while the error is kept.
  EXPECT_FALSE(stream.IsEof());
  EXPECT_EQ(stream.GetError(), IoError::EndOfData);
  stream.ResetError();
  EXPECT_EQ(stream.GetError(), IoError::None);
}

TEST(QwStream, ReadsLinesWithEveryLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A line feed, a carriage return or the pair of them ends one line. The end belongs to the line
  // before it, so a lone line feed gives one empty line and an empty text gives none, while a last
  // line without an end still counts.
  for (const Case& c :
       {Case{"a\nb\n", {"a", "b"}}, Case{"a\r\nb\r\n", {"a", "b"}}, Case{"a\rb\r", {"a", "b"}},
        Case{"a\n\nb", {"a", "", "b"}}, Case{"", {}}, Case{"\n", {""}},
        Case{std::string(300, 'x') + "\r\n" + std::string(255, 'y') + "\r",
             {std::string(300, 'x'), std::string(255, 'y')}},
        Case{std::string(256, 'z'), {std::string(256, 'z')}}}) {
    // With a buffer of 3 a line of 300 bytes spans many refills, which must not show in the
    // result.
    for (const std::size_t bufferSize : {0, 3, 4096}) {
      const TempDir dir;
      WriteFile(dir / "t.txt", c.text);
      QwFileStream stream(dir / "t.txt", kReadOnly);
      stream.SetBufferSize(bufferSize);
      std::vector<std::string> lines;
      String line;
      while (stream.ReadLine(line)) {
        EXPECT_FALSE(stream.IsEof());
        lines.push_back(line);
      }
      EXPECT_TRUE(stream.IsEof());
      // Running out of lines is no error, unlike the short read of an integer.
      EXPECT_EQ(stream.GetError(), IoError::None);
      EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20) << " with buffer " << bufferSize;
    }
  }
}

TEST(QwStream, WritesLinesEndedByLineFeeds) {
  QwMemoryStream stream;
  EXPECT_TRUE(stream.WriteLine("Version=0x0004;title"));
  EXPECT_TRUE(stream.WriteLine(""));
  EXPECT_EQ(stream.GetData(), "Version=0x0004;title\n\n");
}

TEST(QwStream, ScramblesWithItsKeyWhateverTheBufferAndPosition) {
  const TempDir dir;
  const std::string path = dir / "keyed.bin";
  const String text = "DSN=/data;UID=me;PWD=secret";
  {
    QwFileStream stream(path, kCreate);
    stream.SetBufferSize(5);
    stream.SetKey("thirteen-char");
    stream << std::uint32_t{7} << text;
    ASSERT_TRUE(stream.Close());
  }
  const std::string stored = ReadFile(path);
  // Scrambling keeps the length: four bytes for the integer, four for the length of the text and
  // then the text itself.
  ASSERT_EQ(stored.size(), 4 + 4 + text.size());
  EXPECT_EQ(stored.find("secret"), std::string::npos);

  // Copied byte for byte into memory, the bytes read back with the same key only.
  QwMemoryStream memory(stored.size());
  // The bytes are already scrambled, so they are copied in before the key is set; written after
  // it, they would be scrambled again.
  memory.Write(stored.data(), stored.size());
  memory.SetKey("thirteen-char");
  // Skips the integer, so reading must also work from the middle of the keyed bytes.
  memory.Seek(4);
  String read;
  memory >> read;
  EXPECT_EQ(read, text);
  memory.SetKey("another key!!");
  memory.Seek(4);
  // A wrong key can spoil the stored length as well as the text, so what is read is not
  // predictable, only different.
  memory >> read;
  EXPECT_NE(read, text);
  memory.SetKey("");
  EXPECT_EQ(memory.GetData(), stored);
}

}  // namespace
}  // namespace kyr
