// Every file call of a document save is failed in turn, or the process is killed there: the
// file is then the old document byte for byte, or the new one whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "kyr/document/database_impl.h"
#include "kyr/platform/io/fault_injection.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The tests also search `name` for "connection" to choose the connection string they expect
// afterwards, so renaming an entry can change what is checked.
struct Save {
  const char* name;
  std::function<bool(KyrDatabaseImpl&)> save;
};

const Save kSaves[] = {
    {"title and connection in one transaction",
     [](KyrDatabaseImpl& document) {
       // The chain stops at the first call that fails, so after a failed alteration EndTrans is
       // not reached and the document is destroyed with its transaction still open.
       return document.BeginTrans() && document.AlterTitle("New") &&
              document.AlterConnection("DSN=new;UID=u;PWD=secret") && document.EndTrans(true);
     }},
    {"title alone", [](KyrDatabaseImpl& document) { return document.AlterTitle("New"); }},
};

// The state a reader finds: "old", "new" or what else it saw.
std::string StateOf(const std::string& path, const std::string& title) {
  // A fresh object loads the path, so the answer comes from the file and not from what the saving
  // object holds in memory.
  KyrDatabaseImpl reader;
  if (!reader.Load(path)) return "unreadable: " + reader.Status().GetMessage();
  if (reader.GetTitle() == "Old" && reader.GetConnectStr() == "DSN=old") return "old";
  // `title` is compared with the connection string; the new title itself is fixed as "New".
  if (reader.GetTitle() == "New" && reader.GetConnectStr() == title) return "new";
  return "mixed: " + reader.GetTitle() + " / " + reader.GetConnectStr();
}

class DocumentFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    KyrDatabaseImpl made;
    ASSERT_TRUE(made.Create(path_, "Old", "DSN=old"));
    // These bytes are the baseline: both tests write them back before each run and compare against
    // them.
    old_ = ReadFile(path_);
  }

  // The documents's files other than the document itself, which a save must not leave behind.
  std::vector<std::string> Litter() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      if (entry.path() != path_) names.push_back(entry.path().filename());
    return names;
  }

  TempDir dir_;
  // Must stay declared after `dir_`, because its initializer uses that member and members are
  // initialized in declaration order.
  std::string path_ = dir_ / "saved.kyr";
  std::string old_;
};

TEST_F(DocumentFaults, AFailedFileCallLeavesTheOldDocumentByteForByte) {
  for (const Save& save : kSaves) {
    const std::string connect = std::string(save.name).find("connection") != std::string::npos
                                    ? "DSN=new;UID=u;PWD=secret"
                                    : "DSN=old";
    // The loop has no fixed bound. If a save makes five counted calls, runs 1 to 5 each fail one,
    // and run 6 counts five, fewer than n, which ends the loop.
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << save.name << ", call " << n << " failed");
      WriteFile(path_, old_);
      bool saved = false;
      std::uint64_t counted = 0;
      String message;
      {
        // The inner scope destroys the document before the file is judged, so whatever its
        // destructor does is part of the result.
        KyrDatabaseImpl document;
        ASSERT_TRUE(document.Load(path_));
        // Faults start after Load, so call 1 belongs to the save.
        sys::InjectFaults({.nth = n, .error = EIO});
        saved = save.save(document);
        counted = sys::CountedCalls();
        sys::StopFaults();
        message = document.Status().GetMessage();
      }
      const std::string state = StateOf(path_, connect);
      // A save may report success although a call failed; the new document must then be there
      // whole.
      if (saved) {
        EXPECT_EQ(state, "new");
      } else {
        EXPECT_EQ(state, "old") << message;
        EXPECT_TRUE(ReadFile(path_) == old_) << "a failed save changed the file";
      }
      EXPECT_EQ(Litter(), std::vector<std::string>{});
      if (counted < n) {
        EXPECT_TRUE(saved) << message;
        break;
      }
    }
  }
}

TEST_F(DocumentFaults, AKilledProcessLeavesTheOldDocumentOrTheNew) {
  for (const Save& save : kSaves) {
    const std::string connect = std::string(save.name).find("connection") != std::string::npos
                                    ? "DSN=new;UID=u;PWD=secret"
                                    : "DSN=old";
    int olds = 0, news = 0;
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << save.name << ", killed at call " << n);
      WriteFile(path_, old_);
      // Leftovers are removed here, not asserted on, since a killed process cannot tidy up after
      // itself.
      for (const std::string& name : Litter()) std::filesystem::remove(dir_ / name);
      const pid_t child = fork();
      if (child == 0) {
        KyrDatabaseImpl document;
        if (!document.Load(path_)) _exit(2);
        sys::InjectFaults({.nth = n, .action = sys::FaultAction::Kill});
        // _exit ends the child without running the destructors of the fixture it shares by copy,
        // which would otherwise act on the parent's folder.
        _exit(save.save(document) ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const std::string state = StateOf(path_, connect);
      // A normal exit means that the kill was not reached, so n is past the last call and the save
      // must have succeeded.
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(state, "new");
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      if (state == "old") {
        EXPECT_TRUE(ReadFile(path_) == old_);
        ++olds;
      } else {
        EXPECT_EQ(state, "new");
        ++news;
      }
    }
    // At least one kill has to land before the new document takes the old one's place.
    EXPECT_GT(olds, 0);
  }
}

}  // namespace
}  // namespace kyr
