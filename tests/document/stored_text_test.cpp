/*
 * Checks how a document's text, connect string and title become stored bytes and are read back.
 * Many expected bytes are spelled out or built with Serialised, so reader and writer are held to a
 * fixed form and not merely to each other. The write test then feeds the stored connect string to
 * ReadConnection under the version that WriteConnection returned.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/document_fixture.h"
#include "kyr/document/protected_string.h"
#include "kyr/document/stored_text.h"
#include "kyr/platform/io/memory_stream.h"
#include "platform/storage/gsf.h"
#include "platform/storage/storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::Mode;

TEST(StoredText, KeepsWindows1252AndMarksAllElse) {
  struct Case {
    const char* what;
    std::string held;
    std::string stored;
  };
  // The fourth text would fit Windows-1252 as EF BB BF 78, but its first three bytes would then
  // pass for the UTF-8 mark and be lost on reading, so it is stored marked as well.
  const Case cases[] = {
      {"ASCII", "orders", "orders"},
      {"Latin", "M\xC3\xBCller \xE2\x82\xAC", "M\xFCller \x80"},
      {"Cyrillic", "\xD0\x97", "\xEF\xBB\xBF\xD0\x97"},
      {"begins like the mark", "\xC3\xAF\xC2\xBB\xC2\xBFx",
       "\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFx"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToStoredText(c.held), c.stored) << c.what;
    EXPECT_EQ(FromStoredText(c.stored), c.held) << c.what;
  }
}

// The serialisation that the platform stream makes of a text under the key: what the forms of
// the connect string are built from.
std::string Serialised(const std::string& text) {
  QwMemoryStream memory(0);
  memory.SetKey(kDefaultScramblingKey);
  memory << text;
  return std::string(memory.GetData());
}

TEST(ConnectionStream, EachVersionReadsItsForm) {
  const std::string password = "s\xC3\xA9same;=";  // "sésame;="
  struct Case {
    KyrDocumentVersion version;
    std::string stored;
    std::string connect;
  };
  // The second form scrambles the quoted password alone and reads back with a leading semicolon.
  // The third and fourth scramble the whole string, in which é is the single Windows-1252 byte E9.
  // The fourth has a low and a high count byte in front; an empty stream reads as an empty string.
  const Case cases[] = {
      {KyrDocumentVersion::Plain, test::StoredString("DSN=a;UID=u"), "DSN=a;UID=u"},
      {KyrDocumentVersion::ScrambledPassword,
       test::StoredString("DSN=a;PWD=\"" + Serialised("pw") + "\""), ";DSN=a;PWD=pw"},
      {KyrDocumentVersion::ScrambledConnect,
       test::StoredString(Serialised("DSN=a;PWD=s\xE9same;=")), "DSN=a;PWD=" + password},
      {KyrDocumentVersion::Current,
       std::string{static_cast<char>(Serialised("DSN=a;PWD=s\xE9same;=").size()), '\0'} +
           Serialised("DSN=a;PWD=s\xE9same;="),
       "DSN=a;PWD=" + password},
      {KyrDocumentVersion::Current, "", ""},
  };
  for (const Case& c : cases) {
    QwMemoryStream stream(c.stored);
    String connect = "before";
    ASSERT_TRUE(ReadConnection(stream, c.version, kDefaultScramblingKey, connect))
        << static_cast<int>(c.version);
    EXPECT_EQ(connect, c.connect) << static_cast<int>(c.version);
  }
}

TEST(ConnectionStream, WritesKeepNoPasswordInTheClear) {
  const std::string password = "geheim\xD0\x96";
  const std::string connect = "DSN=a;PWD=" + password;
  struct Case {
    KyrDocumentVersion asked;
    std::string text;
    KyrDocumentVersion written;
  };
  // A password lifts Plain and ScrambledPassword to Current, while ScrambledConnect stays. Callers
  // must go by the returned version, since the bytes can only be read under that one.
  for (const Case& c :
       {Case{KyrDocumentVersion::Plain, "DSN=a", KyrDocumentVersion::Plain},
        {KyrDocumentVersion::Plain, connect, KyrDocumentVersion::Current},
        {KyrDocumentVersion::ScrambledPassword, connect, KyrDocumentVersion::Current},
        {KyrDocumentVersion::ScrambledConnect, connect, KyrDocumentVersion::ScrambledConnect},
        {KyrDocumentVersion::Current, connect, KyrDocumentVersion::Current}}) {
    QwMemoryStream stream(0);
    stream << std::string("old bytes that are longer than the new ones will be");
    ASSERT_EQ(WriteConnection(stream, c.asked, kDefaultScramblingKey, c.text), c.written);
    const std::string bytes(stream.GetData());
    // The search uses the ASCII part of the password, which looks the same in Windows-1252 and in
    // UTF-8.
    EXPECT_EQ(bytes.find("geheim"), std::string::npos) << static_cast<int>(c.asked);
    EXPECT_EQ(bytes.find("old bytes"), std::string::npos);
    stream.Seek(0);
    String back;
    ASSERT_TRUE(ReadConnection(stream, c.written, kDefaultScramblingKey, back));
    EXPECT_EQ(back, c.text);
  }
}

TEST(ConnectionStream, RefusesWhatItCannotHoldOrRead) {
  // The byte count of the current form has 16 bits.
  QwMemoryStream stream(0);
  // The text has 4 + 70000 = 70004 bytes, more than the 65535 such a count can give. Unknown
  // reports the refusal, and the stream stays empty.
  EXPECT_EQ(WriteConnection(stream, KyrDocumentVersion::Current, kDefaultScramblingKey,
                            "DSN=" + std::string(70000, 'x')),
            KyrDocumentVersion::Unknown);
  EXPECT_EQ(stream.GetSize(), 0u);
  // As a 16-bit count the first sample promises 16 bytes and has two, the second ends inside the
  // count, and the third promises 65520 with five left.
  for (const std::string& damaged :
       {std::string("\x10\x00\x01\x02", 4), std::string("\x05"), test::Le32(0x7FFFFFF0) + "abc"}) {
    for (const KyrDocumentVersion version :
         {KyrDocumentVersion::Plain, KyrDocumentVersion::ScrambledConnect,
          KyrDocumentVersion::Current}) {
      QwMemoryStream in(damaged);
      String connect = "kept";
      EXPECT_FALSE(ReadConnection(in, version, kDefaultScramblingKey, connect));
      EXPECT_EQ(connect, "kept");
    }
  }
}

TEST(DocumentInfo, TitleIsAllAfterTheFirstSemicolon) {
  EXPECT_EQ(MakeDocumentInfo("Sales; 2026"), "Version=0x0004;Sales; 2026");
  struct Case {
    const char* line;
    bool found;
    const char* title;
  };
  // An empty title still counts as found; without a semicolon there is none, and the caller's
  // string stays as it was.
  for (const Case& c : {Case{"Version=0x0004;Sales; 2026", true, "Sales; 2026"},
                        {"Version=0x0004;", true, ""},
                        {"Version=0x0004", false, "untouched"}}) {
    String title = "untouched";
    EXPECT_EQ(ReadDocumentTitle(c.line, title), c.found) << c.line;
    EXPECT_EQ(title, c.title) << c.line;
  }
}

}  // namespace
}  // namespace kyr
