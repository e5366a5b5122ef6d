/*
 * Checks path handling and directory listing, first on text alone and then against a real
 * temporary directory. DirEntry splits, joins and compares paths, and also moves, copies, deletes
 * and creates what they name, reporting failures as IoError values or as an Invalid flag on the
 * returned entry. FileStat classifies the target of a path, and Dir collects the entries that
 * match a pattern. Results are confirmed through std::filesystem, independently of the classes
 * under test.
 */
#include "kyr/platform/io/dir_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "kyr/platform/io/dir.h"
#include "kyr/platform/io/fault_injection.h"
#include "kyr/platform/io/file_stat.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(DirEntry, SplitsAndJoinsNames) {
  struct Case {
    const char* path;
    const char* name;
    const char* base;
    const char* extension;
    const char* parent;
  };
  // The extension starts after the last dot, so "archive.tar.gz" gives base "archive.tar" and
  // extension "gz". A leading dot starts no extension, a trailing slash is ignored, a bare name
  // has parent "." and the root is its own parent.
  for (const Case& c : {Case{"/data/t1.dbf", "t1.dbf", "t1", "dbf", "/data"},
                        Case{"data/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "data"},
                        Case{"/data/dir/", "dir", "dir", "", "/data"},
                        Case{"/.profile", ".profile", ".profile", "", "/"},
                        Case{"plain", "plain", "plain", "", "."}, Case{"/", "", "", "", "/"}}) {
    const DirEntry entry(c.path);
    EXPECT_EQ(entry.GetName(), c.name) << c.path;
    EXPECT_EQ(entry.GetBase(), c.base) << c.path;
    EXPECT_EQ(entry.GetExtension(), c.extension) << c.path;
    EXPECT_EQ(entry.GetPath().GetText(), c.parent) << c.path;
  }
  DirEntry file("/data/sales");
  file.SetExtension("kyr");
  EXPECT_EQ(file.GetText(), "/data/sales.kyr");
  // Setting an extension replaces the present one instead of adding a second; empty text removes
  // it together with its dot.
  file.SetExtension("dbf");
  EXPECT_EQ(file.GetText(), "/data/sales.dbf");
  file.SetExtension("");
  EXPECT_EQ(file.GetText(), "/data/sales");
  EXPECT_EQ((DirEntry("/data") + DirEntry("t1.dbf")).GetText(), "/data/t1.dbf");
  // An absolute right side replaces the left one when joining.
  EXPECT_EQ((DirEntry("/data/") + DirEntry("/abs/t1.dbf")).GetText(), "/abs/t1.dbf");
}

TEST(DirEntry, MakesPathsAbsoluteByTheirText) {
  const String cwd = fs::current_path().string();
  struct Case {
    const char* path;
    String full;
  };
  // Dots and doubled slashes are resolved in the text, so the directories need not exist. In
  // "/a/./b//c/../d/" the ".." removes "c", leaving "/a/b/d", and ".." at the root stays at the
  // root.
  for (const Case& c : {Case{"/a/./b//c/../d/", "/a/b/d"}, Case{"/..", "/"},
                        Case{"x/y", cwd + "/x/y"}, Case{".", cwd}}) {
    EXPECT_EQ(DirEntry(c.path).GetFull(), c.full) << c.path;
  }
  // Equality goes by the full path: an entry made without a path equals the current directory, and
  // differently spelled paths can be equal.
  EXPECT_EQ(DirEntry(), DirEntry(cwd));
  EXPECT_EQ(DirEntry("x/../y"), DirEntry(cwd + "/y"));
  EXPECT_FALSE(DirEntry("/a") == DirEntry("/b"));
}

TEST(DirEntry, TellsNothingAndInvalidPathsApart) {
  EXPECT_EQ(DirEntry("").GetFlag(), DirEntryFlag::None);
  // The explicit length keeps the zero byte in the path; a plain C string would end at "a" and
  // pass as a normal name.
  EXPECT_EQ(DirEntry(std::string_view("a\0b", 3)).GetFlag(), DirEntryFlag::Invalid);
  EXPECT_EQ(DirEntry().GetFlag(), DirEntryFlag::Current);
  EXPECT_EQ(DirEntry("/x").GetFlag(), DirEntryFlag::Normal);
  EXPECT_TRUE(DirEntry("/x").IsValid());
  // A component of 300 characters is over the usual 255-byte limit for a file name on Linux.
  EXPECT_FALSE(DirEntry("/" + String(300, 'n')).IsValid());
  EXPECT_FALSE(DirEntry(std::string_view("a\0b", 3)).IsValid());
  EXPECT_FALSE(DirEntry("").Exists());
  EXPECT_EQ(DirEntry("").Kill(), IoError::InvalidName);
}

TEST(DirEntry, KillsMovesAndCopiesFiles) {
  const TempDir dir;
  const DirEntry a(dir / "a.dbf"), b(dir / "b.dbf"), c(dir / "c.dbf");
  WriteFile(a.GetText(), "rows of a");
  WriteFile(b.GetText(), "rows of b");
  EXPECT_TRUE(a.Exists());
  // The refused move must leave both files alone, since the next steps move a again and read b's
  // rows.
  EXPECT_EQ(a.MoveTo(b), IoError::AlreadyExists);  // never replaces
  EXPECT_EQ(ReadFile(b.GetText()), "rows of b");
  EXPECT_EQ(a.MoveTo(c), IoError::None);
  EXPECT_FALSE(fs::exists(a.GetText()));
  EXPECT_EQ(ReadFile(c.GetText()), "rows of a");
  EXPECT_EQ(c.CopyTo(b), IoError::None);  // replaces the bytes of the target
  EXPECT_EQ(ReadFile(b.GetText()), "rows of a");
  EXPECT_EQ(c.CopyTo(DirEntry(dir / "new.dbf")), IoError::None);
  EXPECT_EQ(ReadFile(dir / "new.dbf"), "rows of a");
  // The link's target does not exist. A copy that followed the link would create "elsewhere", so
  // the check below looks for that file as well as for the error.
  fs::create_symlink(dir / "elsewhere", dir / "link");
  EXPECT_NE(c.CopyTo(DirEntry(dir / "link")), IoError::None);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  EXPECT_EQ(b.Kill(), IoError::None);
  EXPECT_FALSE(fs::exists(b.GetText()));
  EXPECT_EQ(b.Kill(), IoError::NotFound);
  EXPECT_EQ(DirEntry(dir / "none").MoveTo(DirEntry(dir / "x")), IoError::NotFound);
  // Kill is for files; a directory is refused here and needs KillDir.
  EXPECT_EQ(DirEntry(dir.Path()).Kill(), IoError::AccessDenied);
}

TEST(DirEntry, CopiesLargeFilesWholeAndReportsAFailedWrite) {
  const TempDir dir;
  std::string bytes(200000, '\0');
  // The cast keeps the low byte, and since 7 is odd the pattern runs through all 256 values before
  // repeating, so zero bytes and high bytes are copied too.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(dir / "big", bytes);
  EXPECT_EQ(DirEntry(dir / "big").CopyTo(DirEntry(dir / "copy")), IoError::None);
  EXPECT_EQ(ReadFile(dir / "copy"), bytes);
  // The copy must need at least two writes for this to strike, which is why the file is large. The
  // failure then comes after part of the data has gone out.
  sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 2, .error = ENOSPC});
  EXPECT_EQ(DirEntry(dir / "big").CopyTo(DirEntry(dir / "copy2")), IoError::DiskFull);
}

TEST(DirEntry, CreatesTemporaryFilesExclusivelyForTheOwnerOnly) {
  const TempDir dir;
  std::set<String> names;
  for (int i = 0; i < 50; ++i) {
    // The extension is passed with its dot but read back without it.
    const DirEntry temp = DirEntry(dir.Path()).TempName(".dbf");
    ASSERT_EQ(temp.GetFlag(), DirEntryFlag::Normal);
    EXPECT_EQ(temp.GetPath(), DirEntry(dir.Path()));
    EXPECT_EQ(temp.GetExtension(), "dbf");
    EXPECT_EQ(temp.GetBase().size(), 8u);
    // The insertion reports false for a name already in the set, so a repeated name fails the
    // test.
    EXPECT_TRUE(names.insert(temp.GetName()).second);
    // The file already exists, empty, when TempName returns, so its name is taken from then on.
    // symlink_status does not follow links, so a link in its place would fail the type check.
    const fs::file_status status = fs::symlink_status(temp.GetText());
    EXPECT_EQ(status.type(), fs::file_type::regular);
    EXPECT_EQ(status.permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(temp.GetText()), 0u);
  }
  // Without a path, TempName uses the system's temporary directory, although such an entry
  // otherwise stands for the current one. This file lies outside the test's own directory and has
  // to be deleted here.
  const DirEntry inTemp = DirEntry().TempName();
  EXPECT_EQ(inTemp.GetPath(), DirEntry(fs::temp_directory_path().string()));
  EXPECT_EQ(inTemp.Kill(), IoError::None);
  // Creation failure shows only in the flag of the returned entry, so callers must check it before
  // using the name.
  EXPECT_EQ(DirEntry(dir / "missing").TempName().GetFlag(), DirEntryFlag::Invalid);
}

TEST(DirEntry, MakesPrivateTemporaryDirectories) {
  const TempDir dir;
  const DirEntry made = DirEntry(dir.Path()).TempDir();
  ASSERT_EQ(made.GetFlag(), DirEntryFlag::Normal);
  EXPECT_EQ(made.GetPath(), DirEntry(dir.Path()));
  const fs::file_status status = fs::symlink_status(made.GetText());
  EXPECT_EQ(status.type(), fs::file_type::directory);
  EXPECT_EQ(status.permissions(), fs::perms::owner_all);
  EXPECT_NE(DirEntry(dir.Path()).TempDir().GetName(), made.GetName());
  const DirEntry file = made.TempName();
  EXPECT_EQ(file.GetPath(), made);
  // KillDir does not delete recursively: the file inside has to go first, as the next two steps
  // do.
  EXPECT_NE(made.KillDir(), IoError::None) << "a directory that holds a file stays";
  EXPECT_EQ(file.Kill(), IoError::None);
  EXPECT_EQ(made.KillDir(), IoError::None);
  EXPECT_FALSE(fs::exists(made.GetText()));
  EXPECT_EQ(DirEntry(dir / "missing").TempDir().GetFlag(), DirEntryFlag::Invalid);
}

TEST(FileStat, TellsWhatAPathNames) {
  const TempDir dir;
  WriteFile(dir / "t.dbf", "x");
  fs::create_directory(dir / "sub");
  struct Case {
    String path;
    FileKind kind;
  };
  // A path with "?" or "*" counts as Wild even when no such file exists, while a plain missing
  // name gives None. A device such as /dev/null is neither file nor directory.
  for (const Case& c : {Case{dir / "t.dbf", FileKind::File}, Case{dir / "sub", FileKind::Directory},
                        Case{dir / "t?.dbf", FileKind::Wild}, Case{dir / "*", FileKind::Wild},
                        Case{dir / "none", FileKind::None}, Case{"/dev/null", FileKind::Other}}) {
    EXPECT_EQ(FileStat(DirEntry(c.path)).GetKind(), c.kind) << c.path;
  }
  EXPECT_EQ(FileStat(DirEntry(dir / "none")).GetError(), IoError::NotFound);
  EXPECT_EQ(FileStat(DirEntry(dir / "t.dbf")).GetSize(), 1u);
}

TEST(FileStat, TellsTheReadOnlyAttribute) {
  const TempDir dir;
  WriteFile(dir / "ro", "x");
  WriteFile(dir / "rw", "x");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(FileStat::GetReadOnlyFlag(DirEntry(dir / "ro")));
  EXPECT_FALSE(FileStat::GetReadOnlyFlag(DirEntry(dir / "rw")));
  // A missing file also answers false, so false does not prove that the file exists or can be
  // written.
  EXPECT_FALSE(FileStat::GetReadOnlyFlag(DirEntry(dir / "none")));
}

TEST(Dir, ListsTheMatchingRegularFilesByName) {
  const TempDir dir;
  for (const char* name :
       {"t2.dbf", "t1.dbf", "tx.DBF", "t10.dbf", "notes.txt", "t3.dbf.bak", "T4.dbf"})
    WriteFile(dir / name, "");
  // Three entries test what counts as a file: the directory t5.dbf and the dangling link t7.dbf
  // stay out of the listings, while t6.dbf is listed because its link leads to a regular file.
  fs::create_directory(dir / "t5.dbf");
  fs::create_symlink(dir / "t1.dbf", dir / "t6.dbf");
  fs::create_symlink(dir / "gone", dir / "t7.dbf");
  struct Case {
    String pattern;
    std::vector<String> names;
  };
  // Names are matched with regard to case and sorted by character code: "T4.dbf" precedes the
  // lowercase names, and "t10.dbf" precedes "t2.dbf" because '1' is below '2'. "?" stands for
  // exactly one character, so "t?.dbf" leaves out t10.dbf. A directory without a pattern lists the
  // same names as "*".
  for (const Case& c : {Case{dir / "*.dbf", {"T4.dbf", "t1.dbf", "t10.dbf", "t2.dbf", "t6.dbf"}},
                        Case{dir / "t?.dbf", {"t1.dbf", "t2.dbf", "t6.dbf"}},
                        Case{dir / "*",
                             {"T4.dbf", "notes.txt", "t1.dbf", "t10.dbf", "t2.dbf", "t3.dbf.bak",
                              "t6.dbf", "tx.DBF"}},
                        Case{dir.Path(),
                             {"T4.dbf", "notes.txt", "t1.dbf", "t10.dbf", "t2.dbf", "t3.dbf.bak",
                              "t6.dbf", "tx.DBF"}}}) {
    const Dir listing{DirEntry(c.pattern)};
    std::vector<String> names;
    for (std::size_t i = 0; i < listing.Count(); ++i) {
      EXPECT_TRUE(listing[i].IsAbs());
      EXPECT_TRUE(fs::is_regular_file(listing[i].GetText()));
      names.push_back(listing[i].GetName());
    }
    EXPECT_EQ(names, c.names) << c.pattern;
    EXPECT_EQ(listing.GetError(), IoError::None);
  }
  Dir listing{DirEntry(dir / "*.txt")};
  EXPECT_EQ(listing.Count(), 1u);
  WriteFile(dir / "more.txt", "");
  // Update scans the directory again with the same pattern, which brings in the file created after
  // the listing was made.
  listing.Update();
  EXPECT_EQ(listing.Count(), 2u);
  EXPECT_EQ(Dir(DirEntry(dir / "missing")).GetError(), IoError::NotFound);
}

}  // namespace
}  // namespace kyr
