/*
 * Checks what other processes see of a document that one process has open or is saving. Children
 * are made with fork and report through their exit code, since a failed expectation in a child
 * would not reach the parent's test run. One test opens the file a second time, the other kills a
 * saving process at one system call after another and loads what is left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kyr/document/database_impl.h"
#include "kyr/platform/io/fault_injection.h"
#include "platform/storage/gsf.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::GsfCat;
using test::TempDir;

// Runs `check` in a child process and answers its exit code; -1 when it did not exit.
template <class Check>
int InAnotherProcess(Check check) {
  const pid_t child = fork();
  // _exit skips the destructors, so the child does not delete the temporary directory it shares
  // with its parent.
  if (child == 0) _exit(check());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DocumentProcesses, ASecondProcessReadsOnlyAlsoAfterTheFirstSaved) {
  const TempDir dir;
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(dir / "shared", "Before", ""));
  KyrDatabaseImpl writer;
  ASSERT_TRUE(writer.Load(dir / "shared"));
  // The exit code names the step that went wrong, 1 to 4; 0 means that the reader loaded the
  // title, was read only and could not change it.
  const auto secondOpener = [&](const char* title) {
    return InAnotherProcess([&] {
      KyrDatabaseImpl reader;
      if (!reader.Load(dir / "shared")) return 1;
      if (!reader.IsReadOnly()) return 2;
      if (reader.GetTitle() != title) return 3;
      return reader.AlterTitle("Reader") ? 4 : 0;
    });
  };
  EXPECT_EQ(secondOpener("Before"), 0);
  ASSERT_TRUE(writer.AlterTitle("After"));
  EXPECT_EQ(secondOpener("After"), 0);
  EXPECT_EQ(GsfCat(dir / "shared.kyr", "TessarelDocument"), "Version=0x0004;After\n");
}

TEST(DocumentProcesses, AProcessKilledWhileSavingLeavesTheOldOrTheNewDocument) {
  const TempDir dir;
  const std::string path = dir / "killed.kyr";
  KyrDatabaseImpl made;
  ASSERT_TRUE(made.Create(path, "Old", "DSN=old"));
  const std::string previous = test::ReadFile(path);
  int old = 0, changed = 0;
  // Moves the kill one call further each round, until the save finishes before the n-th call is
  // reached.
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed at call " << n);
    test::WriteFile(path, previous);
    const pid_t child = fork();
    if (child == 0) {
      KyrDatabaseImpl document;
      if (!document.Load(path)) _exit(2);
      document.BeginTrans();
      document.AlterTitle("New");
      document.AlterConnection("DSN=new");
      // Set after loading and editing, so that n counts from the start of the save in EndTrans.
      sys::InjectFaults({.nth = n, .action = sys::FaultAction::Kill});
      _exit(document.EndTrans(true) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    KyrDatabaseImpl reader;
    ASSERT_TRUE(reader.Load(path)) << reader.Status().GetMessage();
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(reader.GetTitle(), "New");
      EXPECT_EQ(reader.GetConnectStr(), "DSN=new");
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Title and connection were changed in one transaction, so they must both be old or both be
    // new.
    if (reader.GetTitle() == "Old") {
      EXPECT_EQ(reader.GetConnectStr(), "DSN=old");
      ++old;
    } else {
      EXPECT_EQ(reader.GetTitle(), "New");
      EXPECT_EQ(reader.GetConnectStr(), "DSN=new");
      ++changed;
    }
  }
  EXPECT_GT(old, 0);
}

}  // namespace
}  // namespace kyr
