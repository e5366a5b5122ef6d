/*
 * Exercises a reader and writer of grouped key files through real files in a temporary directory.
 * Each test writes a file or starts without one, selects a group with SetGroup, calls the key
 * methods on that selection, and compares the bytes on disk afterwards. Changes reach the file
 * through Flush or when the Config goes out of scope.
 */
#include "kyr/platform/io/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kyr/platform/io/fault_injection.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(Config, ReadsGroupsAndKeysInOrder) {
  const TempDir dir;
  WriteFile(dir / "t.inf",
            "; made by hand\r\n[dBase III]\r\nNDX1 = "
            "a.ndx\r\nNDX3=b.ndx\r\nTAG=x\r\n\r\n[Other]\r\nNDX1=z\r\n");
  Config config(dir / "t.inf");
  config.SetGroup("dBase III");
  // The comment line, the blank line and the NDX1 of the next group are left out of the count.
  ASSERT_EQ(config.GetKeyCount(), 3u);
  EXPECT_EQ(config.GetKeyName(0), "NDX1");
  // The explicit std::size_t selects the lookup by position; a text argument looks up by key name.
  EXPECT_EQ(config.ReadKey(std::size_t{0}), "a.ndx");
  EXPECT_EQ(config.GetKeyName(1), "NDX3");
  EXPECT_EQ(config.ReadKey("NDX3"), "b.ndx");
  EXPECT_TRUE(config.HasKey("TAG"));
  EXPECT_FALSE(config.HasKey("ndx1"));
  // A missing key reads as empty text, so a caller that must tell absent from empty has to ask
  // HasKey.
  EXPECT_EQ(config.ReadKey("NDX2"), "");
  EXPECT_TRUE(config.HasGroup("Other"));
  config.SetGroup("Missing");
  EXPECT_EQ(config.GetKeyCount(), 0u);
  EXPECT_TRUE(config.Flush());
  EXPECT_EQ(ReadFile(dir / "t.inf").substr(0, 16), "; made by hand\r\n");  // untouched
}

TEST(Config, WritesChangesAndKeepsEverythingElse) {
  const TempDir dir;
  const std::string path = dir / "t.inf";
  WriteFile(path, "; note\n[dBase III]\nNDX1=a.ndx\nNDX2=b.ndx\n\n[Other]\nkey=value\n");
  // Permissions are set explicitly so that the check below shows them surviving the rewrite.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    // No Flush is called here; leaving the block is what writes the changes.
    Config config(path);
    config.SetGroup("dBase III");
    config.DeleteKey("NDX1");
    config.WriteKey("NDX3", "c.ndx");
    // An existing key changes in place, a new one goes after the last key of its group and before
    // the blank line, and a new group goes at the end.
    config.WriteKey("NDX2", "B.NDX");
    config.SetGroup("New");
    config.WriteKey("k", "v");
  }
  EXPECT_EQ(ReadFile(path),
            "; note\n[dBase III]\nNDX2=B.NDX\nNDX3=c.ndx\n\n[Other]\nkey=value\n[New]\nk=v\n");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A single entry in the directory shows that saving leaves no helper file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(Config, CreatesAMissingFile) {
  const TempDir dir;
  Config config(dir / "new.inf");
  config.SetGroup("dBase III");
  config.WriteKey("NDX1", "orders.ndx");
  EXPECT_TRUE(config.Flush());
  EXPECT_EQ(ReadFile(dir / "new.inf"), "[dBase III]\nNDX1=orders.ndx\n");
}

TEST(Config, RefusesWhatWouldNotReadBackAsWritten) {
  const test::TempDir dir;
  const std::string path = dir / "orders.inf";
  {
    Config config(path);
    config.SetGroup("dBase III");
    EXPECT_TRUE(config.WriteKey("NDX1", "a.ndx"));
    EXPECT_FALSE(config.WriteKey("NDX2", "b.ndx\nNDX3=evil.ndx"));
    EXPECT_FALSE(config.WriteKey("NDX2\r", "b.ndx"));
    // Written out, this would be the line "A=B=c", which no longer shows where the key ends. The
    // other refused texts would likewise split into two lines, look like a group header, or lose
    // their padding.
    EXPECT_FALSE(config.WriteKey("A=B", "c"));
    EXPECT_FALSE(config.WriteKey("[x]", "c"));
    EXPECT_FALSE(config.WriteKey("K", " padded "));
    // The bad group name is refused only at the next WriteKey, whose result is the one to check.
    config.SetGroup("x]\n[y");
    EXPECT_FALSE(config.WriteKey("K", "v"));
    EXPECT_TRUE(config.Flush());
  }
  EXPECT_EQ(test::ReadFile(path), "[dBase III]\nNDX1=a.ndx\n");
}

TEST(Config, LeavesTheOldFileWhenWritingFails) {
  const TempDir dir;
  const std::string path = dir / "t.inf";
  WriteFile(path, "[dBase III]\nNDX1=a.ndx\n");
  Config config(path);
  config.SetGroup("dBase III");
  config.WriteKey("NDX2", "b.ndx");
  {
    // The fault is confined to this block, so only the Flush inside it meets a full disk.
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1, .error = ENOSPC});
    EXPECT_FALSE(config.Flush());
  }
  EXPECT_EQ(config.GetError(), IoError::DiskFull);
  EXPECT_EQ(ReadFile(path), "[dBase III]\nNDX1=a.ndx\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kyr
