// A save must leave the previous file or the new one, whole, whatever fails or kills it, and keep
// the writer's share mode, permissions and links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "gsf.h"
#include "kyr/platform/io/fault_injection.h"
#include "storage_fixture.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GetStream;
using test::GsfCat;
using test::GsfList;
using test::Mode;
using test::Pattern;
using test::PutStream;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A document, and a change of it that a save has to write: streams that stay, in the mini
// stream and beyond it, are copied from the old file on the way.
void WritePrevious(const std::string& path) {
  QwStorage root(path, Mode(test::kCreate));
  ASSERT_TRUE(root.SetClass(test::kDocumentClass, 0, "Lt. Cmd. Data"));
  ASSERT_TRUE(PutStream(root, "Connection", "before"));
  ASSERT_TRUE(PutStream(root, "Format", Pattern(100, 1)));
  ASSERT_TRUE(PutStream(root, "Form/f", Pattern(9000, 2)));
  ASSERT_TRUE(PutStream(root, "big", Pattern(300'000, 3)));
  ASSERT_TRUE(root.Commit());
}

void Change(QwStorage& root) {
  ASSERT_TRUE(PutStream(root, "Connection", "after"));
  ASSERT_TRUE(PutStream(root, "Query/q/SQL", "select 1"));
  ASSERT_TRUE(root.Remove("Form"));
}

const std::map<std::string, std::string> kChanged{{"\x01"
                                                   "CompObj",
                                                   "f 98"},
                                                  {"Connection", "f 5"},
                                                  {"Format", "f 100"},
                                                  {"Query", "d"},
                                                  {"Query/q", "d"},
                                                  {"Query/q/SQL", "f 8"},
                                                  {"big", "f 300000"}};

// Whether the file holds the changed document, as gsf sees it.
bool HoldsTheChange(const std::string& path) {
  return GsfList(path) == kChanged && GsfCat(path, "Connection") == "after" &&
         GsfCat(path, "big") == Pattern(300'000, 3) && GsfCat(path, "Format") == Pattern(100, 1);
}

TEST(StorageSave, FailsWhereverACallFailsAndLeavesThePreviousFile) {
  const TempDir dir;
  const std::string path = dir / "doc.kyr";
  WritePrevious(path);
  const std::string previous = ReadFile(path);
  int failed = 0;
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "call " << n << " fails");
    WriteFile(path, previous);
    QwStorage root(path, Mode(test::kUpdate));
    ASSERT_EQ(root.GetError(), IoError::None);
    Change(root);
    bool saved = false;
    std::uint64_t calls = 0;
    {
      sys::ScopedFaults faults({.nth = n, .error = EIO});
      saved = root.Commit();
      calls = sys::CountedCalls();
    }
    if (!saved) {
      ++failed;
      EXPECT_NE(root.GetError(), IoError::None);
      EXPECT_EQ(ReadFile(path), previous);
      EXPECT_EQ(dir.Snapshot().size(), 1u) << "a new file is left beside the old one";
      EXPECT_EQ(GetStream(root, "Connection"), "after");  // the change still waits
      root.ResetError();
      ASSERT_TRUE(root.Commit()) << "the next save";
    }
    EXPECT_TRUE(HoldsTheChange(path));
    if (calls < n) break;  // no call was struck: every one has been tried
  }
  EXPECT_GT(failed, 10);
}

TEST(StorageSave, AnswersFalseForAFailedWriteSyncOrRename) {
  struct Case {
    sys::SystemCall call;
    std::string results;  // S for a save that worked, F for one that failed, by the call struck
  };
  const TempDir dir;
  const std::string path = dir / "doc.kyr";
  WritePrevious(path);
  const std::string previous = ReadFile(path);
  for (const Case& c : {Case{sys::SystemCall::Write, "FF"}, Case{sys::SystemCall::Rename, "F"},
                        // The second sync is the directory's after the rename: the new file is
                        // in place by then, only less sure to survive a crash.
                        Case{sys::SystemCall::Sync, "FS"}}) {
    std::string results;
    for (std::uint64_t n = 1;; ++n) {
      WriteFile(path, previous);
      QwStorage root(path, Mode(test::kUpdate));
      Change(root);
      bool saved = false;
      std::uint64_t calls = 0;
      {
        sys::ScopedFaults faults({.calls = c.call, .nth = n, .error = ENOSPC});
        saved = root.Commit();
        calls = sys::CountedCalls();
      }
      if (calls < n) break;
      results += saved ? 'S' : 'F';
      if (!saved) {
        EXPECT_EQ(root.GetError(), IoError::DiskFull);
      }
      EXPECT_EQ(ReadFile(path) == previous, !saved);
    }
    EXPECT_EQ(results, c.results) << ToUnderlying(c.call);
  }
}

TEST(StorageSave, LeavesTheOldOrTheNewFileWhenTheProcessDies) {
  const TempDir dir;
  const std::string path = dir / "doc.kyr";
  WritePrevious(path);
  const std::string previous = ReadFile(path);
  int old = 0, changed = 0;
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed at call " << n);
    WriteFile(path, previous);
    const pid_t child = fork();
    if (child == 0) {
      QwStorage root(path, Mode(test::kUpdate));
      Change(root);
      sys::InjectFaults({.nth = n, .action = sys::FaultAction::Kill});
      _exit(root.Commit() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(HoldsTheChange(path));
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    if (ReadFile(path) == previous) {
      ++old;
    } else {
      EXPECT_TRUE(HoldsTheChange(path));
      ++changed;
    }
  }
  EXPECT_GT(old, 10);
  EXPECT_GT(changed, 0);  // killed after the rename
}

// Runs `check` in a child process and answers its exit code.
int InAnotherProcess(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) _exit(check());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 when another process may read the file and finds `connection` in it while a writer holds
// it; otherwise a bit for each thing that went wrong.
int ReadsAsSecondOpener(const std::string& path, const std::string& connection) {
  int faults = 0;
  if (QwStorage(path, Mode(test::kUpdate)).GetError() != IoError::Locked) faults |= 1;
  if (QwStorage(path, Mode(0x405)).GetError() != IoError::Locked) faults |= 2;
  QwStorage reader(path, Mode(test::kReadRoot));
  if (reader.GetError() != IoError::None || GetStream(reader, "Connection") != connection)
    faults |= 4;
  return faults;
}

TEST(StorageSave, KeepsTheWritersShareModeAcrossASave) {
  const TempDir dir;
  const std::string path = dir / "doc.kyr";
  WritePrevious(path);
  {
    QwStorage writer(path, Mode(test::kUpdate));
    ASSERT_EQ(writer.GetError(), IoError::None);
    EXPECT_EQ(InAnotherProcess([&] { return ReadsAsSecondOpener(path, "before"); }), 0);
    EXPECT_EQ(QwStorage(path, Mode(test::kUpdate)).GetError(), IoError::Locked);  // this process
    Change(writer);
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(InAnotherProcess([&] { return ReadsAsSecondOpener(path, "after"); }), 0);
    ASSERT_TRUE(PutStream(writer, "Connection", "again"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(InAnotherProcess([&] { return ReadsAsSecondOpener(path, "again"); }), 0);
  }
  EXPECT_EQ(InAnotherProcess([&] {
              return QwStorage(path, Mode(test::kUpdate)).GetError() == IoError::None ? 0 : 1;
            }),
            0);
}

TEST(StorageSave, KeepsPermissionsAndSymbolicLinks) {
  const TempDir dir;
  const mode_t umaskBefore = umask(027);
  {
    QwStorage created(dir / "new.kyr", Mode(test::kCreate));
    ASSERT_EQ(created.GetError(), IoError::None);
  }
  struct stat status {};
  ASSERT_EQ(stat((dir / "new.kyr").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);  // as any new file
  umask(umaskBefore);

  std::filesystem::create_directory(dir / "real");
  const std::string real = dir / "real/doc.kyr";
  WritePrevious(real);
  ASSERT_EQ(chmod(real.c_str(), 0604), 0);
  ASSERT_EQ(symlink("real/doc.kyr", (dir / "link.kyr").c_str()), 0);
  {
    QwStorage root(dir / "link.kyr", Mode(test::kUpdate));
    ASSERT_EQ(root.GetError(), IoError::None);
    Change(root);
    ASSERT_TRUE(root.Commit());
  }
  ASSERT_EQ(lstat((dir / "link.kyr").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_TRUE(HoldsTheChange(real));
  ASSERT_EQ(stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  std::vector<std::string> files;
  for (const auto& [name, bytes] : dir.Snapshot()) files.push_back(name);
  EXPECT_EQ(files, (std::vector<std::string>{"link.kyr", "new.kyr", "real/doc.kyr"}));
}

}  // namespace
}  // namespace kyr
