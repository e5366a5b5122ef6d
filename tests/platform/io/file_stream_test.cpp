/*
 * Tests a buffered file stream: which openers may share a file, what each mode permits, and how
 * errors are held and reported. An error stays with the stream and blocks reading and writing
 * until ResetError, while SetStreamSize still works. Injected system call faults bring out
 * failures a healthy disk would not show, and setting the buffer size to 0 turns each small write
 * into its own system call so that faults can be placed exactly.
 */
#include "kyr/platform/io/file_stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "kyr/platform/io/fault_injection.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

StreamModes Mode(std::uint16_t bits) { return StreamModes::FromBits(bits); }

// Opens the file in a child process and answers whether the opening was admitted.
bool AdmittedInAnotherProcess(const std::string& path, StreamModes mode) {
  // A forked child tests the sharing rules between processes. It answers through its exit code: 0
  // for admitted, 1 for refused as locked, 2 for another failure. _exit ends it without running
  // the test program's own exit handlers in the copy.
  const pid_t child = fork();
  if (child == 0) {
    QwFileStream stream(path, mode);
    _exit(stream.IsOpen() ? 0 : stream.GetError() == IoError::Locked ? 1 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The exit code means something only if the child ended by itself, so that is checked first.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the child failed for another reason";
  return WEXITSTATUS(status) == 0;
}

TEST(QwFileStream, AdmitsASecondOpenerAsTheShareModesSay) {
  struct Case {
    std::uint16_t first, second;
    bool admitted;
  };
  const TempDir dir;
  const std::string path = dir / "shared.dbf";
  for (const Case& c :
       {Case{0x407, 0x105, true}, Case{0x407, 0x407, false}, Case{0x407, 0x405, false},
        Case{0x105, 0x407, true}, Case{0x105, 0x807, false}, Case{0x807, 0x105, false},
        Case{0x405, 0x405, true}, Case{0x405, 0x403, false}, Case{0x103, 0x103, true},
        Case{0x103, 0x405, false}, Case{0x101, 0x40B, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
    // The content is written anew for each pair, because an admitted opener may have emptied the
    // file in the round before.
    WriteFile(path, "content");
    QwFileStream first(path, Mode(c.first));
    ASSERT_TRUE(first.IsOpen());
    QwFileStream second(path, Mode(c.second));
    EXPECT_EQ(second.IsOpen(), c.admitted);
    if (!c.admitted) {
      EXPECT_EQ(second.GetError(), IoError::Locked);
      EXPECT_EQ(ReadFile(path), "content");  // a refused Truncate empties nothing
    }
    // The second stream must be gone before the child tries, so that the child competes with the
    // first one alone.
    second.Close();
    EXPECT_EQ(AdmittedInAnotherProcess(path, Mode(c.second)), c.admitted);
    first.Close();
    // The same mode succeeds once the first opener has left, so the earlier refusals came from
    // sharing and not from the mode itself.
    EXPECT_TRUE(QwFileStream(path, Mode(c.second)).IsOpen());
  }
}

TEST(QwFileStream, OpensOnlyWhatTheModeAllows) {
  const TempDir dir;
  const std::string path = dir / "new.dat";
  QwFileStream stream;
  EXPECT_FALSE(stream.Open(path, Mode(0x105)));  // reading never creates
  EXPECT_EQ(stream.GetError(), IoError::NotFound);
  EXPECT_FALSE(stream.Open(path, Mode(0x407)));  // NoCreate
  EXPECT_EQ(stream.GetError(), IoError::NotFound);
  ASSERT_TRUE(stream.Open(path, Mode(0x403)));
  EXPECT_TRUE(stream.IsWritable());
  stream << "abc";
  ASSERT_TRUE(stream.Close());
  ASSERT_TRUE(stream.Open(path, Mode(0x105)));
  EXPECT_FALSE(stream.IsWritable());
  EXPECT_EQ(stream.Write("x", 1), 0u);
  EXPECT_EQ(stream.GetError(), IoError::AccessDenied);
  // The file is closed, but the result is false because the refused write's error is still held.
  EXPECT_FALSE(stream.Close());
  EXPECT_FALSE(stream.Open(dir.Path(), Mode(0x105)));
  EXPECT_EQ(stream.GetError(), IoError::AccessDenied);
  EXPECT_EQ(ReadFile(path), "abc");
}

TEST(QwFileStream, MakesAnInjectedWriteFailureVisibleAndKeepsIt) {
  const TempDir dir;
  const std::string path = dir / "full.dat";
  QwFileStream stream(path, Mode(0x40B));
  ASSERT_TRUE(stream.IsOpen());
  {
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 1, .error = ENOSPC});
    EXPECT_EQ(stream.Write("0123456789", 10), 10u);  // held in the buffer
    EXPECT_FALSE(stream.Flush());
    EXPECT_EQ(stream.GetError(), IoError::DiskFull);
    EXPECT_EQ(stream.GetSystemError(), ENOSPC);
    EXPECT_EQ(stream.Write("lost", 4), 0u);  // sticky: nothing more is written
    EXPECT_FALSE(stream.Flush());
    // The second Write and Flush made no system call: with an error held, the stream refuses
    // before reaching the system.
    EXPECT_EQ(sys::CountedCalls(), 1u);
  }
  stream.ResetError();
  EXPECT_EQ(stream.Write("xyz", 3), 3u);
  EXPECT_TRUE(stream.Close());
  // The ten buffered bytes were lost but the position had moved past them, so "xyz" lands at
  // offset 10 and the gap reads as zeros.
  EXPECT_EQ(ReadFile(path), std::string(10, '\0') + "xyz");
}

TEST(QwFileStream, CutsBackAfterAFailedWrite) {
  const TempDir dir;
  const std::string path = dir / "table.dbf";
  WriteFile(path, "header");
  QwFileStream stream(path, Mode(0x407));
  // Seeking to the end returns the new position, here 6 for "header", which serves as the size to
  // return to.
  const std::uint64_t size = stream.Seek(QwStream::kSeekToEnd);
  stream.SetBufferSize(0);
  {
    // "record" is the first write and succeeds, taking the file to 12 bytes; "memo" is the second
    // and fails. Cutting back to 6 then removes the complete record along with the failed part.
    sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 2, .error = EIO});
    stream << "record";
    stream << "memo";
  }
  EXPECT_EQ(stream.GetError(), IoError::WriteFault);
  // Cutting back still works while the error is held.
  EXPECT_TRUE(stream.SetStreamSize(size));
  EXPECT_EQ(stream.GetError(), IoError::WriteFault);
  EXPECT_FALSE(stream.Close());
  EXPECT_EQ(ReadFile(path), "header");
}

TEST(QwFileStream, SeesAnotherOpenersChangesAfterARefresh) {
  const TempDir dir;
  const std::string path = dir / "shared.txt";
  WriteFile(path, "old text");
  QwFileStream reader(path, Mode(0x105));
  QwFileStream writer(path, Mode(0x103));
  char bytes[8] = {};
  // Asking for three bytes fills the buffer with the whole short file, so the later Seek and Read
  // are answered without going back to disk.
  ASSERT_EQ(reader.Read(bytes, 3), 3u);
  writer << "new";
  ASSERT_TRUE(writer.Flush());
  reader.Seek(0);
  ASSERT_EQ(reader.Read(bytes, 8), 8u);
  EXPECT_EQ(std::string(bytes, 8), "old text");  // from the buffer
  // Seek alone keeps the buffered bytes; they have to be dropped before the other opener's flushed
  // change can be seen.
  reader.RefreshBuffer();
  reader.Seek(0);
  ASSERT_EQ(reader.Read(bytes, 8), 8u);
  EXPECT_EQ(std::string(bytes, 8), "new text");
}

TEST(QwFileStream, ReportsWhatTheSystemReportsOnClosing) {
  const TempDir dir;
  QwFileStream stream(dir / "closed.dat", Mode(0x40B));
  stream << "data";
  // The data is still in the buffer at this point. Closing writes it out successfully and then
  // fails in the close call itself, so the stream ends up closed, with an error, and with complete
  // data on disk.
  sys::ScopedFaults faults({.calls = sys::SystemCall::Close, .nth = 1, .error = EIO});
  EXPECT_FALSE(stream.Close());
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetError(), IoError::WriteFault);
  EXPECT_EQ(stream.GetSystemError(), EIO);
  EXPECT_EQ(ReadFile(dir / "closed.dat"), "data");
}

TEST(QwFileStream, ReportsAnInjectedOpenOrReadFailure) {
  const TempDir dir;
  WriteFile(dir / "r.dat", "abcdef");
  {
    sys::ScopedFaults faults({.calls = sys::SystemCall::Open, .nth = 1, .error = EACCES});
    QwFileStream stream(dir / "r.dat", Mode(0x105));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetError(), IoError::AccessDenied);
  }
  QwFileStream stream(dir / "r.dat", Mode(0x105));
  // Without repeat only the first read is struck, so the second refusal below comes from the held
  // error and not from the system.
  sys::ScopedFaults faults({.calls = sys::SystemCall::Read, .nth = 1, .error = EIO});
  char bytes[6] = {};
  EXPECT_EQ(stream.Read(bytes, 6), 0u);
  EXPECT_EQ(stream.GetError(), IoError::ReadFault);
  EXPECT_FALSE(IsSuccess(stream.GetError()));
  EXPECT_EQ(stream.Read(bytes, 6), 0u);  // sticky, though the medium would answer now
  stream.ResetError();
  EXPECT_EQ(stream.Read(bytes, 6), 6u);
  EXPECT_EQ(std::string(bytes, 6), "abcdef");
}

TEST(FaultInjection, CountsTheCallsItNamesAndStrikesEveryNth) {
  const TempDir dir;
  {
    // With no nth given, calls are counted and none fails. The write of "abc" is not among the
    // named calls, so the count is one open and one close.
    sys::ScopedFaults counting({.calls = {sys::SystemCall::Open, sys::SystemCall::Close}});
    QwFileStream stream(dir / "c.dat", Mode(0x40B));
    stream << "abc";
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(sys::CountedCalls(), 2u);
  }
  QwFileStream stream(dir / "c.dat", Mode(0x40B));
  stream.SetBufferSize(0);
  sys::ScopedFaults faults({.calls = sys::SystemCall::Write, .nth = 2, .repeat = true});
  std::string outcome;
  for (const char c : std::string("abcdef")) {
    outcome += stream.Write(&c, 1) == 1 ? c : '-';
    // Without this reset, the failure of "b" would block the later characters before they reached
    // the system. The outcome would be "a-----" with 2 counted calls instead of 6.
    stream.ResetError();
  }
  EXPECT_EQ(outcome, "a-c-e-");
  EXPECT_EQ(sys::CountedCalls(), 6u);
}

TEST(FaultInjection, CountsCallsFromManyThreads) {
  const TempDir dir;
  sys::ScopedFaults counting({.calls = sys::SystemCall::Write});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. Each thread writes
    // to its own file, so only the counter is shared.
    threads.emplace_back([&, t] {
      QwFileStream stream(dir / ("t" + std::to_string(t)), Mode(0x40B));
      stream.SetBufferSize(0);
      for (int i = 0; i < 100; ++i) stream << 'x';
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Read after joining, when the 4 threads have each made 100 unbuffered writes.
  EXPECT_EQ(sys::CountedCalls(), 400u);
}

TEST(FaultInjection, KillsTheProcessAtTheNthCall) {
  const TempDir dir;
  const std::string path = dir / "crash.dat";
  const pid_t child = fork();
  if (child == 0) {
    QwFileStream stream(path, Mode(0x40B));
    stream.SetBufferSize(0);
    // The fault is set after the fork, so it concerns the child alone; the parent must survive to
    // check the result.
    sys::InjectFaults(
        {.calls = sys::SystemCall::Write, .nth = 3, .action = sys::FaultAction::Kill});
    stream << 'a' << 'b' << 'c' << 'd';
    // Reached only if the kill did not strike, in which case the parent sees a normal exit and
    // fails.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The process dies before the third write takes effect, so exactly the first two characters are
  // on disk.
  EXPECT_EQ(ReadFile(path), "ab");
}

}  // namespace
}  // namespace kyr
