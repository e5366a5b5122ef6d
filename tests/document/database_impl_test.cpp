/*
 * Runs KyrDatabaseImpl against real files in temporary folders and compares two views of each
 * step: what the object reports, and what then lies on disk. Files come either from Create, whose
 * object does not keep the document open, or from BuildWithGsf, which lays down older or broken
 * forms by hand; another object then calls Load and does the edits. The disk side is read through
 * GsfCat and GsfList for single streams and through ReadFile for the raw bytes, where a password
 * or former text could still linger. For refused or failed operations the tests mostly check that
 * title, connect string and file are as before. Injected faults live in inner blocks, so the
 * checks that follow read the file without them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "document/document_fixture.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/protected_string.h"
#include "kyr/document/storage_dir.h"
#include "kyr/engine/command_parser.h"
#include "kyr/platform/io/dir_entry.h"
#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/io/file_stream.h"
#include "kyr/platform/io/memory_stream.h"
#include "platform/storage/gsf.h"
#include "platform/storage/storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;
using test::GsfList;
using test::TempDir;

// The semicolon matters because the stored line also puts one after its version, and the bytes
// above 0x7F because such a title makes the line start with a UTF-8 byte order mark.
const std::string kTitle = "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB4\xD0\xB0\xD0\xB6\xD0\xB8; 2026";
// The last character takes two bytes in UTF-8 but one (E9) in the file's Windows-1252, so searches
// of raw bytes use only the part before it, which is the same in both.
const std::string kPassword = "geheim\xC3\xA9";
// Must stay below kPassword: globals of one file are initialised from top to bottom, and this one
// reads the other.
const std::string kConnect = "TYP=TEST;DSN=shop;PWD=" + kPassword;

// The current form of a connect string: its byte count (16 bits), then the bytes.
std::string Counted(const std::string& bytes) {
  // Low byte first: 300 bytes (0x012C) give 2C 01 and then the text. The casts keep only the lower
  // 16 bits, so the helper fits texts of up to 65535 bytes.
  return std::string{static_cast<char>(bytes.size()), static_cast<char>(bytes.size() >> 8)} + bytes;
}

// Gives the scrambled form of a text by writing it through a stream that has the default key. The
// key has to be set before the write. The text goes in as it is, so callers pass bytes that are
// already in the file's encoding.
std::string Serialised(const std::string& text) {
  QwMemoryStream memory(0);
  memory.SetKey(kDefaultScramblingKey);
  memory << text;
  return std::string(memory.GetData());
}

TEST(DatabaseDocument, CreateWritesTheDescribedFileAndLoadReadsItBack) {
  const TempDir dir;
  test::WriteFile(dir / "shop.dbf", "neighbour");
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "shop.dbf", kTitle, kConnect)) << made.Status().GetMessage();
  // No root is open after Create. The object that made a file does not hold it, which is why the
  // tests load it with another object, and that one can write.
  EXPECT_EQ(made.GetRoot(), nullptr);
  EXPECT_EQ(test::ReadFile(dir / "shop.dbf"), "neighbour");
  const std::string path = dir / "shop.kyr";

  const std::map<std::string, std::string> tree = GsfList(path);
  // Four category storages stand at the top level, and the waste basket, 163122, repeats three of
  // them inside itself: 2505, 1117 and 4932, but not 2349.
  for (const char* key :
       {"2349", "2505", "1117", "4932", "163122", "163122/2505", "163122/1117", "163122/4932"})
    EXPECT_EQ(tree.count(key), 1u) << key;
  EXPECT_EQ(GsfCat(path, "Dir"), test::DirBytes({{1117, "Form"},
                                                 {2349, "Table"},
                                                 {2505, "Query"},
                                                 {4932, "Report"},
                                                 {163122, "WasteBasket"}}));
  // The line is one text: it is marked as a whole.
  EXPECT_EQ(GsfCat(path, "TessarelDocument"), "\xEF\xBB\xBFVersion=0x0004;" + kTitle + "\n");
  // The expected text has the single byte E9 where kConnect has C3 A9: the conversion to
  // Windows-1252 comes before the scrambling, and the byte count covers the result.
  const std::string connection = Serialised("TYP=TEST;DSN=shop;PWD=geheim\xE9");
  EXPECT_EQ(GsfCat(path, "Connection"), Counted(connection));
  EXPECT_EQ(test::ReadFile(path).find("geheim"), std::string::npos);

  KyrDatabaseImpl loaded;
  // Load adds the extension itself, as Create does, so the bare name finds shop.kyr.
  ASSERT_TRUE(loaded.Load(dir / "shop")) << loaded.Status().GetMessage();
  EXPECT_EQ(loaded.GetPath(), path);
  EXPECT_EQ(loaded.GetTitle(), kTitle);
  EXPECT_EQ(loaded.GetConnectStr(), kConnect);
  EXPECT_FALSE(loaded.IsReadOnly());

  // The file is there now, and stays as it is.
  KyrDatabaseImpl again;
  // A second Create on an existing file must fail before it writes. An empty connect string would
  // have left a much shorter stream, so the size check below, text plus two count bytes, would
  // show an overwrite.
  EXPECT_FALSE(again.Create(dir / "shop", "other", ""));
  EXPECT_EQ(again.Status().GetSQLState(), "42001");
  EXPECT_EQ(GsfCat(path, "Connection").size(), connection.size() + 2);
}

// The title is one line of its stream: one that holds a line break is refused, never cut.
TEST(DatabaseDocument, ATitleWithALineBreakIsRefused) {
  const TempDir dir;
  const std::string path = dir / "titled.kyr";
  // A line feed, a lone carriage return and a break at the very end all count. The refusal comes
  // before the file is made, so no half-built document stays behind.
  for (const char* title : {"two\nlines", "two\rlines", "end\r\n"}) {
    KyrDatabaseImpl made;
    EXPECT_FALSE(made.Create(path, title, "")) << title;
    EXPECT_EQ(made.Status().GetSQLState(), "S1009") << title;
    EXPECT_FALSE(DirEntry(path).Exists()) << title;
  }
  {
    KyrDatabaseImpl made;
    ASSERT_TRUE(made.Create(path, "One", "")) << made.Status().GetMessage();
  }
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(path));
  // The same rule holds for a document that is already open: the title in memory and the line in
  // the file both stay "One".
  for (const char* title : {"two\nlines", "two\rlines", "\n"}) {
    EXPECT_FALSE(document.AlterTitle(title)) << title;
    EXPECT_EQ(document.Status().GetSQLState(), "S1009") << title;
    EXPECT_EQ(document.GetTitle(), "One");
  }
  EXPECT_EQ(GsfCat(path, "TessarelDocument"), "Version=0x0004;One\n");
  // A semicolon is allowed, since only the first one in the line, after the version, separates.
  // "Version=0x0004;Semi;colon" reads back as "Semi;colon".
  ASSERT_TRUE(document.AlterTitle("Semi;colon")) << document.Status().GetMessage();
  KyrDatabaseImpl reader;
  ASSERT_TRUE(reader.Load(path));
  EXPECT_EQ(reader.GetTitle(), "Semi;colon");
}

TEST(DatabaseDocument, LoadsVersionsOneToThreeAndFiveAndRefusesTheRest) {
  const TempDir dir;
  const std::string plain = "TYP=TEST;DSN=a;UID=u";
  // Here connection is the raw content of the stream, in the form that belongs to tag, while
  // connect is the text that GetConnectStr must give after a successful load.
  struct Case {
    const char* name;
    const char* tag;
    std::string connection;
    bool loads;
    std::string connect;
  };
  // The tag alone selects how the connection is read: "Scotty" and "Spock" get the same bytes, yet
  // one loads and the other is refused. In v2 only the password is scrambled, and the loaded text
  // starts with a semicolon. The damaged v5 has one byte, less than the two its count needs.
  const Case cases[] = {
      {"v1", "Scotty", test::StoredString(plain), true, plain},
      {"v2", "Lt. Ohura", test::StoredString("DSN=a;PWD=\"" + Serialised("pw") + "\""), true,
       ";DSN=a;PWD=pw"},
      {"v3", "Pille", test::StoredString(Serialised(plain)), true, plain},
      {"v5", "Lt. Cmd. Data", Counted(Serialised(plain)), true, plain},
      {"v4", "Spock", test::StoredString(plain), false, ""},
      {"other", "Captain", test::StoredString(plain), false, ""},
      {"v5 damaged", "Lt. Cmd. Data", "\x40", false, ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir / (std::string(c.name) + ".kyr");
    // These title lines have no line feed at their end, unlike the ones a save writes, and must
    // still be read whole.
    test::BuildWithGsf(path,
                       {{"Connection", c.connection},
                        {"TessarelDocument", "Version=0x0004;Title " + std::string(c.name)},
                        {"Dir", ""}},
                       c.tag);
    KyrDatabaseImpl document;
    EXPECT_EQ(document.Load(path), c.loads) << c.name << ": " << document.Status().GetMessage();
    if (!c.loads) {
      EXPECT_TRUE(document.Status().IsError()) << c.name;
      continue;
    }
    EXPECT_EQ(document.GetConnectStr(), c.connect) << c.name;
    EXPECT_EQ(document.GetTitle(), "Title " + std::string(c.name));
  }
  // Version 0, a foreign file and bytes that are no compound file.
  test::BuildWithGsf(dir / "v0.kyr", {{"TessarelDocument", "x"}}, nullptr);
  // A well-formed compound file without any of the document's streams is refused just as 2048
  // bytes of junk are.
  test::BuildWithGsf(dir / "foreign.kyr", {{"Other", "x"}}, nullptr);
  test::WriteFile(dir / "junk.kyr", std::string(2048, '\x5A'));
  for (const char* name : {"v0", "foreign", "junk"}) {
    KyrDatabaseImpl document;
    EXPECT_FALSE(document.Load(dir / name)) << name;
    EXPECT_TRUE(document.Status().IsError()) << name;
    // A failed load must not leave a half-open root behind, as callers take a null root to mean
    // that no document is open.
    EXPECT_EQ(document.GetRoot(), nullptr);
  }
  KyrDatabaseImpl v0;
  // The result is dropped on purpose; only the status left by the refusal is of interest.
  v0.Load(dir / "v0");
  EXPECT_EQ(v0.Status().GetSQLState(), "S1000");
  // The refusal names the document it could not read.
  EXPECT_NE(v0.Status().GetMessage().find("v0.kyr"), String::npos) << v0.Status().GetMessage();
}

// A missing "Dir" stream is not an error. The root is there, with an empty directory, and the
// connect string is still read.
TEST(DatabaseDocument, ADocumentWithoutItsDirectoryLoadsAsAnEmptyOne) {
  const TempDir dir;
  const std::string path = dir / "nodir.kyr";
  test::BuildWithGsf(path, {{"Connection", test::StoredString("DSN=a")}}, "Scotty");
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(path)) << document.Status().GetMessage();
  EXPECT_EQ(document.GetConnectStr(), "DSN=a");
  EXPECT_EQ(document.GetRoot()->Directory().IsEmpty(), true);
}

TEST(DatabaseDocument, VersionOneWithAPasswordIsLiftedAndTitleFallsBackToTheFileName) {
  const TempDir dir;
  const std::string path = dir / "old.kyr";
  // There is no title stream here, so the title comes from the file name without its extension:
  // old.kyr gives "old".
  test::BuildWithGsf(path, {{"Connection", test::StoredString("DSN=a")}, {"Dir", ""}}, "Scotty");
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(path)) << document.Status().GetMessage();
  EXPECT_EQ(document.GetTitle(), "old");
  // A connect string without a password keeps the file in version 1, stored in the clear. Only the
  // next one, which has PWD, lifts it.
  ASSERT_TRUE(document.AlterConnection("DSN=a;UID=u"));
  EXPECT_EQ(GsfCat(path, "Connection"), test::StoredString("DSN=a;UID=u"));
  ASSERT_TRUE(document.AlterConnection("DSN=a;PWD=" + kPassword));
  EXPECT_EQ(document.GetVersion(), KyrDocumentVersion::Current);
  // The name is written as two literals because a hex escape takes every hex digit that follows:
  // in one literal the C of "CompObj" would become part of \x01.
  EXPECT_EQ(GsfCat(path,
                   "\x01"
                   "CompObj"),
            test::CompObjBytes("Lt. Cmd. Data"));
  const std::string bytes = test::ReadFile(path);
  EXPECT_EQ(bytes.find("geheim"), std::string::npos);
  EXPECT_EQ(bytes.find("DSN=a;UID=u"), std::string::npos);  // the former string is gone too
}

// Whatever a save writes, no password that the drivers read is left in the clear: a file whose
// form keeps one so (version 1 keeps all, version 2 all but PWD) is lifted to the current form.
TEST(DatabaseDocument, NoSaveLeavesAPasswordReadable) {
  const std::string secret = "s3cr\xC3\xA9t";  // "s3cr" and "t" around a two-byte character
  // Four places where a password can sit: the plain PWD key, two other keys, and a parameter
  // inside a quoted URL. A check that knew only PWD would leave three of them readable.
  const std::string secrets[] = {"PWD=" + secret, "CTRLPWD=" + secret, "Password=" + secret,
                                 "URL=\"jdbc:postgresql://h/db?user=u&password=" + secret + "\""};
  using Save = bool (*)(KyrDatabaseImpl&);
  // Saves that have nothing to do with the password must lift the file too, and so must one that
  // stores the unchanged connect string. With seven pairs of option and tag, these four saves give
  // 28 files.
  const std::pair<const char*, Save> saves[] = {
      {"title", [](KyrDatabaseImpl& d) { return d.AlterTitle("New"); }},
      {"formats", [](KyrDatabaseImpl& d) { return d.AlterFormatter(); }},
      {"layout",
       [](KyrDatabaseImpl& d) {
         QwMemoryStream layout(std::string("layout"));
         return d.AlterRelationLayout(layout);
       }},
      {"connect string", [](KyrDatabaseImpl& d) { return d.AlterConnection(d.GetConnectStr()); }},
  };
  const TempDir dir;
  const std::string path = dir / "old.kyr";
  for (const std::string& option : secrets) {
    for (const char* tag : {"Scotty", "Lt. Ohura"}) {
      // Version 2 keeps PWD scrambled: it stays as it is (see the test of its lift).
      if (std::string(tag) == "Lt. Ohura" && option.starts_with("PWD")) continue;
      for (const auto& [what, save] : saves) {
        const std::string connect = "DSN=a;UID=u;" + option;
        // Each round starts without the file that the round before has lifted.
        std::remove(path.c_str());
        std::string windows = connect;  // the file holds its texts in Windows-1252
        // Swaps two bytes for one. The find has to succeed, because replace throws when given
        // npos; each entry of secrets holds the character, so it does.
        windows.replace(windows.find("\xC3\xA9"), 2, "\xE9");
        test::BuildWithGsf(path, {{"Connection", test::StoredString(windows)}, {"Dir", ""}}, tag);
        const std::string where = option + " in " + tag + ", " + what;
        {
          KyrDatabaseImpl document;
          ASSERT_TRUE(document.Load(path)) << where << ": " << document.Status().GetMessage();
          ASSERT_TRUE(save(document)) << where << ": " << document.Status().GetMessage();
        }
        const std::string bytes = test::ReadFile(path);
        // Searches for the part before the accented character, so a leftover is found whether it
        // was written as UTF-8 or as Windows-1252.
        EXPECT_EQ(bytes.find("s3cr"), std::string::npos) << where;
        EXPECT_EQ(GsfCat(path,
                         "\x01"
                         "CompObj"),
                  test::CompObjBytes("Lt. Cmd. Data"))
            << where;
        KyrDatabaseImpl reader;
        ASSERT_TRUE(reader.Load(path)) << where << ": " << reader.Status().GetMessage();
        // Compares single options, not whole strings, because a version 2 load puts a semicolon in
        // front of the text and a plain comparison would fail on that alone.
        const CommandParser read(reader.GetConnectStr(), ';', '=', true, '"');
        const CommandParser written(connect, ';', '=', true, '"');
        const String key = written.OptionName(2);
        EXPECT_EQ(read.OptionString(key), written.OptionString(key)) << where;
        EXPECT_EQ(read.OptionString("UID"), "u") << where;
      }
    }
  }
}

// The first object to load gets the right to write and keeps it across its own saves. A later one
// still loads and sees the saved state, but its edits fail and leave its title as it was.
TEST(DatabaseDocument, SecondOpenerReadsOnlyAndCannotWrite) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "shared", "Shared", ""));
  KyrDatabaseImpl first;
  ASSERT_TRUE(first.Load(dir / "shared"));
  EXPECT_FALSE(first.IsReadOnly());
  ASSERT_TRUE(first.AlterTitle("Saved by the first"));

  KyrDatabaseImpl second;
  ASSERT_TRUE(second.Load(dir / "shared")) << second.Status().GetMessage();
  EXPECT_TRUE(second.IsReadOnly());
  EXPECT_EQ(second.GetTitle(), "Saved by the first");
  EXPECT_FALSE(second.AlterTitle("Mine"));
  EXPECT_EQ(second.GetTitle(), "Saved by the first");
  EXPECT_EQ(GsfCat(dir / "shared.kyr", "TessarelDocument"), "Version=0x0004;Saved by the first\n");
}

// Temporary files go into the folder of TMPDIR while the object lives.
class TemporaryFolder {
 public:
  // The old value is copied before setenv, which may invalidate the pointer that getenv returned.
  // The separate flag tells an unset variable from one set to an empty string, so the destructor
  // can restore either case.
  TemporaryFolder() {
    const char* before = std::getenv("TMPDIR");
    if (before) before_ = before;
    had_ = before != nullptr;
    setenv("TMPDIR", dir.Path().c_str(), 1);
  }
  // A copy would restore the variable a second time, possibly while the original still relies on
  // it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    if (had_)
      setenv("TMPDIR", before_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // The files in the folder, with their permission bits.
  std::map<std::string, unsigned> Files() const {
    std::map<std::string, unsigned> files;
    for (const auto& [name, bytes] : dir.Snapshot()) {
      struct stat status {};
      // The mask keeps the nine permission bits and drops the file type, so a private file shows
      // as 0600. A file that is gone by the time of the stat is left out.
      if (stat((dir / name).c_str(), &status) == 0) files[name] = status.st_mode & 0777;
    }
    return files;
  }

  // Being a member, the folder exists before the constructor body uses its path and is destroyed
  // only after the destructor body has put TMPDIR back.
  TempDir dir;

 private:
  std::string before_;
  bool had_ = false;
};

TEST(DatabaseDocument, AFileThatRefusesReadersInPlaceIsReadFromAPrivateCopyThatGoes) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "locked", "Locked", "DSN=x"));
  const std::string path = dir / "locked.kyr";
  // Another opener that lets nobody open the file beside it.
  QwFileStream holder(path, {StreamMode::Read, StreamMode::ShareDenyAll});
  ASSERT_TRUE(holder.IsOpen());
  // Set up after the holder and before any load, so the files counted in this folder are those the
  // loads below create.
  const TemporaryFolder temporary;
  {
    KyrDatabaseImpl never;  // loaded and never opened
    ASSERT_TRUE(never.Load(path)) << never.Status().GetMessage();
    EXPECT_TRUE(never.IsReadOnly());
    EXPECT_TRUE(never.UsesTemporaryCopy());
    EXPECT_EQ(never.GetTitle(), "Locked");
    const std::map<std::string, unsigned> files = temporary.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second, 0600u) << "private to the user";
    // Having a private copy does not make the document writable: a change to the copy would not
    // reach the real file.
    EXPECT_FALSE(never.AlterTitle("Mine"));
  }
  EXPECT_TRUE(temporary.Files().empty());
  KyrDatabaseImpl closed;
  ASSERT_TRUE(closed.Load(path));
  EXPECT_EQ(temporary.Files().size(), 1u);
  // Close must remove the copy at once; the object itself lives on until the test ends.
  closed.Close();
  EXPECT_TRUE(temporary.Files().empty());
  EXPECT_EQ(GsfCat(path, "TessarelDocument"), "Version=0x0004;Locked\n");

  // Reopened after a rename, the document reads a fresh copy, and the former one goes.
  KyrDatabaseImpl renamed;
  ASSERT_TRUE(renamed.Load(path));
  ASSERT_TRUE(renamed.Rename(dir / "moved")) << renamed.Status().GetMessage();
  EXPECT_TRUE(renamed.UsesTemporaryCopy());
  EXPECT_EQ(renamed.GetTitle(), "Locked");
  EXPECT_EQ(temporary.Files().size(), 1u);
  // The target is now the document's own file, so it exists and the rename is refused. The count
  // must stay at one: the refusal neither loses the copy nor leaves a second.
  EXPECT_FALSE(renamed.Rename(dir / "moved"));
  EXPECT_EQ(temporary.Files().size(), 1u);
  renamed.Close();
  EXPECT_TRUE(temporary.Files().empty());
}

TEST(DatabaseDocument, RevertAndFailedSavesGiveBackFileAndObject) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "tx", "Before", "DSN=before"));
  const std::string path = dir / "tx.kyr";
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(path));

  // Nested: only the outermost end commits; a revert undoes all of it.
  ASSERT_TRUE(document.BeginTrans());
  ASSERT_TRUE(document.AlterTitle("Inner"));
  ASSERT_TRUE(document.AlterConnection("DSN=inner"));
  EXPECT_EQ(GsfCat(path, "TessarelDocument"), "Version=0x0004;Before\n");
  // A revert that works returns true; the argument chooses revert, and the result tells whether
  // that succeeded.
  ASSERT_TRUE(document.EndTrans(false));
  EXPECT_EQ(document.GetTitle(), "Before");
  EXPECT_EQ(document.GetConnectStr(), "DSN=before");
  const std::string saved = test::ReadFile(path);

  // A failure at each write, sync and rename of the save.
  for (const sys::SystemCall call :
       {sys::SystemCall::Write, sys::SystemCall::Sync, sys::SystemCall::Rename}) {
    {
      // The first call of the chosen kind fails. The block ends before the file is compared, and
      // the save after the loop shows that three failures in a row leave the document usable.
      sys::ScopedFaults faults({.calls = call, .nth = 1});
      EXPECT_FALSE(document.AlterTitle("Lost")) << static_cast<int>(call);
    }
    EXPECT_TRUE(document.Status().IsError());
    EXPECT_EQ(document.GetTitle(), "Before");
    EXPECT_EQ(test::ReadFile(path), saved);
  }
  ASSERT_TRUE(document.AlterTitle("After")) << document.Status().GetMessage();
  EXPECT_EQ(GsfCat(path, "TessarelDocument"), "Version=0x0004;After\n");
}

TEST(DatabaseDocument, AReadInsideATransactionLeavesItsPendingWrites) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "pending", "Before", ""));
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(dir / "pending"));
  QwMemoryStream layout(std::string("layout"));
  ASSERT_TRUE(document.AlterRelationLayout(layout));
  ASSERT_TRUE(document.BeginTrans());
  ASSERT_TRUE(document.AlterTitle("Pending"));
  QwMemoryStream out(0);
  // Reading a stream in the middle of a transaction must not discard or commit the open changes:
  // the title stays pending here and reaches the file only with EndTrans(true).
  EXPECT_TRUE(document.GetRelationLayout(out));
  EXPECT_EQ(std::string(out.GetData()), "layout");
  EXPECT_EQ(document.GetTitle(), "Pending");
  ASSERT_TRUE(document.EndTrans(true));
  EXPECT_EQ(GsfCat(dir / "pending.kyr", "TessarelDocument"), "Version=0x0004;Pending\n");
}

// A version 2 file is lifted by its next connect string; a save that fails leaves it version 2
// in file and object, so that later writes keep the file readable.
TEST(DatabaseDocument, AFailedLiftLeavesVersionTwoAndVersionThreeStays) {
  const TempDir dir;
  const std::string v2 = dir / "v2.kyr";
  test::BuildWithGsf(v2,
                     {{"Connection", test::StoredString("DSN=a;PWD=\"" + Serialised("pw") + "\"")},
                      {"TessarelDocument", "Version=0x0004;Two"},
                      {"Dir", ""}},
                     "Lt. Ohura");
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(v2)) << document.Status().GetMessage();
  const std::string before = test::ReadFile(v2);
  {
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1});
    EXPECT_FALSE(document.AlterConnection("DSN=b;PWD=new"));
  }
  // The version in the object must fall back together with the file. If it stayed at the current
  // one, the title save below would write a form that does not match the version 2 connection.
  EXPECT_EQ(document.GetVersion(), KyrDocumentVersion::ScrambledPassword);
  EXPECT_EQ(document.GetConnectStr(), ";DSN=a;PWD=pw");
  EXPECT_EQ(test::ReadFile(v2), before);
  // A title save does not lift this file, because its only password is under PWD, which version 2
  // already stores scrambled.
  ASSERT_TRUE(document.AlterTitle("Still two")) << document.Status().GetMessage();
  {
    KyrDatabaseImpl reader;
    ASSERT_TRUE(reader.Load(v2)) << reader.Status().GetMessage();
    EXPECT_EQ(reader.GetVersion(), KyrDocumentVersion::ScrambledPassword);
    EXPECT_EQ(reader.GetConnectStr(), ";DSN=a;PWD=pw");
    EXPECT_EQ(reader.GetTitle(), "Still two");
  }
  // The same string that failed before now succeeds, lifts the file and reads back without the
  // leading semicolon.
  ASSERT_TRUE(document.AlterConnection("DSN=b;PWD=new"));
  {
    KyrDatabaseImpl reader;
    ASSERT_TRUE(reader.Load(v2)) << reader.Status().GetMessage();
    EXPECT_EQ(reader.GetVersion(), KyrDocumentVersion::Current);
    EXPECT_EQ(reader.GetConnectStr(), "DSN=b;PWD=new");
  }

  const std::string v3 = dir / "v3.kyr";
  test::BuildWithGsf(v3,
                     {{"Connection", test::StoredString(Serialised("DSN=a"))},
                      {"TessarelDocument", "Version=0x0004;Three"},
                      {"Dir", ""}},
                     "Pille");
  KyrDatabaseImpl three;
  ASSERT_TRUE(three.Load(v3)) << three.Status().GetMessage();
  // Version 3 scrambles the whole string, so a new password gives no reason to lift it, and the
  // tag stays "Pille".
  ASSERT_TRUE(three.AlterConnection("DSN=b;PWD=secret")) << three.Status().GetMessage();
  EXPECT_EQ(GsfCat(v3, "Connection"), test::StoredString(Serialised("DSN=b;PWD=secret")));
  EXPECT_EQ(GsfCat(v3,
                   "\x01"
                   "CompObj"),
            test::CompObjBytes("Pille"));
  EXPECT_EQ(test::ReadFile(v3).find("secret"), std::string::npos);
}

TEST(DatabaseDocument, RenameAndDropTouchOnlyTheirFile) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "a", "A", ""));
  test::WriteFile(dir / "b.kyr", "neighbour");
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(dir / "a"));
  // The extension is replaced, so b.txt means b.kyr, which exists. The refusal must come before
  // the document gives up its own file, as the title save below shows.
  EXPECT_FALSE(document.Rename(dir / "b.txt"));
  EXPECT_EQ(document.Status().GetSQLState(), "42001");
  EXPECT_EQ(test::ReadFile(dir / "b.kyr"), "neighbour");
  ASSERT_TRUE(document.AlterTitle("Still writable"));

  ASSERT_TRUE(document.Rename(dir / "c")) << document.Status().GetMessage();
  EXPECT_EQ(document.GetPath(), dir / "c.kyr");
  EXPECT_FALSE(DirEntry(dir / "a.kyr").Exists());
  ASSERT_TRUE(document.AlterTitle("Renamed"));
  EXPECT_EQ(GsfCat(dir / "c.kyr", "TessarelDocument"), "Version=0x0004;Renamed\n");

  ASSERT_TRUE(document.Drop());
  EXPECT_FALSE(DirEntry(dir / "c.kyr").Exists());
  EXPECT_TRUE(DirEntry(dir / "b.kyr").Exists());
  // Without a file every use is refused, never a crash.
  EXPECT_FALSE(document.AlterTitle("x"));
  EXPECT_EQ(document.Status().GetSQLState(), "S1010");
  // This object only created the file and has no open document, so it is refused like the dropped
  // one. A second Drop, with nothing left to remove, counts as success.
  EXPECT_FALSE(made.AlterTitle("x"));
  EXPECT_TRUE(document.Drop());
}

TEST(DatabaseDocument, IndexesAndRelationsHaveNoCategoryStorage) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "kinds", "", ""));
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(dir / "kinds"));
  KyrStorage* tables = document.OpenStorage(DBObject::Table, false);
  ASSERT_NE(tables, nullptr);
  // These two kinds have no storage, so each call must refuse or do nothing. Add has no result to
  // test, hence the look at HasObject and GetNames after it.
  for (const DBObject kind : {DBObject::Index, DBObject::Relation}) {
    EXPECT_EQ(document.OpenStorage(kind, true), nullptr);
    EXPECT_FALSE(document.ReleaseStorage(kind, true));
    EXPECT_FALSE(document.RemoveStorage("x", kind));
    document.Add("x", kind);
    EXPECT_FALSE(document.HasObject(kind, "x"));
    EXPECT_TRUE(document.GetNames(kind).empty());
  }
  // The table category is still the one opening's, and the table list untouched.
  EXPECT_TRUE(document.GetNames(DBObject::Table).empty());
  // A second opening gives the same pointer, and each of the two openings is matched by its own
  // release with the same flag.
  EXPECT_EQ(document.OpenStorage(DBObject::Table, true), tables);
  EXPECT_TRUE(document.ReleaseStorage(DBObject::Table, false));
  EXPECT_TRUE(document.ReleaseStorage(DBObject::Table, true));
}

TEST(DatabaseDocument, RelationLayoutIsCopiedWhole) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "layout", "", ""));
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(dir / "layout"));
  // Before any layout is saved the read fails. That differs from a saved layout of zero bytes, the
  // first size below, which reads back successfully as empty.
  QwMemoryStream none(0);
  EXPECT_FALSE(document.GetRelationLayout(none));
  for (const std::size_t size : {std::size_t{0}, std::size_t{4095}, std::size_t{20000}}) {
    const std::string bytes = test::Pattern(size, 7);
    QwMemoryStream in(bytes);
    ASSERT_TRUE(document.AlterRelationLayout(in)) << size;
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not thousands of raw
    // bytes.
    EXPECT_TRUE(GsfCat(dir / "layout.kyr", "RelationLayout") == bytes) << size;
    QwMemoryStream out(0);
    ASSERT_TRUE(document.GetRelationLayout(out));
    EXPECT_TRUE(std::string(out.GetData()) == bytes) << size;
  }
}

// A source that fails while it is read is no source that ended: nothing of it is stored.
TEST(DatabaseDocument, ALayoutWhoseSourceFailsToReadIsNotStored) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "layout", "", ""));
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(dir / "layout"));
  QwMemoryStream old(std::string("old layout"));
  ASSERT_TRUE(document.AlterRelationLayout(old));
  const std::string bytes = test::Pattern(50000, 3);
  test::WriteFile(dir / "source", bytes);
  // With 1 the source fails before any data has arrived; with 2 one read has already succeeded, so
  // a copy that took the error for the end would store a shortened layout.
  for (const std::uint64_t n : {1u, 2u}) {
    QwFileStream source(dir / "source", StreamMode::Read);
    ASSERT_TRUE(source.IsOpen());
    // Kept outside the block so the result can be checked once the fault on reads is lifted;
    // GsfCat and the status checks then run undisturbed.
    bool stored = true;
    {
      sys::ScopedFaults faults({.calls = sys::SystemCall::Read, .nth = n});
      stored = document.AlterRelationLayout(source);
    }
    EXPECT_FALSE(stored) << n;
    EXPECT_TRUE(document.Status().IsError()) << n;
    EXPECT_EQ(GsfCat(dir / "layout.kyr", "RelationLayout"), "old layout") << n;
  }
  QwFileStream source(dir / "source", StreamMode::Read);
  ASSERT_TRUE(document.AlterRelationLayout(source));
  EXPECT_TRUE(GsfCat(dir / "layout.kyr", "RelationLayout") == bytes);
}

TEST(DatabaseDocument, TheTableFilterKeepsItsNamesInStoragesAndQuotesThem) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "filter", "", ""));
  const std::string path = dir / "filter.kyr";
  KyrDatabaseImpl document;
  ASSERT_TRUE(document.Load(path));
  // Each name ends with a vertical tab. The second, "b;c=d", holds both the separator and the
  // assignment sign of the connect string, so it survives only if the value is quoted.
  const std::string names = "a\vb;c=d\v";
  ASSERT_TRUE(document.AlterConnection("TYP=TEST;DSN=m;TABLE=\"" + names + "\""))
      << document.Status().GetMessage();
  EXPECT_TRUE(document.HasTableFilter());
  // The file holds the mark, the names lie in the table storages.
  EXPECT_EQ(GsfCat(path, "Connection"), Counted(Serialised("TYP=TEST;DSN=m;TBL_FILTER")));
  const std::map<std::string, std::string> tree = GsfList(path);
  // A table's storage is named by the decimal hash of its name, so characters such as ; and = do
  // not reach the storage name.
  for (const char* name : {"a", "b;c=d"})
    EXPECT_EQ(tree.count("2349/" + std::to_string(KyrStorageDir::Hash(name))), 1u) << name;
  // Closed first, because a second opener of a file still in use would be read-only and the
  // AlterConnection below would fail.
  document.Close();

  KyrDatabaseImpl again;
  ASSERT_TRUE(again.Load(path)) << again.Status().GetMessage();
  EXPECT_TRUE(again.HasTableFilter());
  const CommandParser parser(again.GetConnectStr(), ';', '=', true, '"');
  EXPECT_EQ(parser.OptionString("DSN"), "m");
  // On load the names are collected from the storages and put back as a quoted TABLE option in
  // place of the mark, in the same order and with the final vertical tab.
  EXPECT_EQ(parser.OptionString("TABLE"), names);
  EXPECT_FALSE(parser.Exists("TBL_FILTER"));

  // Without TABLE the filter goes, and with it the table storages.
  ASSERT_TRUE(again.AlterConnection("TYP=TEST;DSN=m"));
  EXPECT_FALSE(again.HasTableFilter());
  EXPECT_EQ(GsfCat(path, "2349/Dir"), "");
  EXPECT_EQ(GsfCat(path, "Connection"), Counted(Serialised("TYP=TEST;DSN=m")));
}

}  // namespace
}  // namespace kyr
