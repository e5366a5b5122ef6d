/*
 * Runs real system programs through OProcess and checks what it reports about how they ended, and
 * loads the C library through Library. A process object gets a full program path and an argument
 * list, Execute starts it with a set of options, and the getters are asked afterwards, so their
 * answers depend on whether that call waited. Files in a temporary directory carry results back
 * from programs that write them.
 */
#include "kyr/platform/io/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "kyr/platform/io/library.h"
#include "support/temp_dir.h"

namespace kyr {
namespace {

namespace fs = std::filesystem;
using qev::OProcess;
using qev::ProcessError;
using qev::ProcessOption;
using test::ReadFile;
using test::TempDir;

// Execute does not search for a bare name, so the full path is found here, with /usr/bin tried
// before /bin. A missing program is recorded as a failure and the test runs on with the bare name.
String Program(const char* name) {
  for (const char* directory : {"/usr/bin/", "/bin/"}) {
    if (fs::exists(String(directory) + name)) return String(directory) + name;
  }
  ADD_FAILURE() << name << " is missing";
  return name;
}

TEST(OProcess, PassesArgumentsAsTheyAreWithoutAShell) {
  const TempDir dir;
  // A shell would split this at the blanks and the semicolon, run both substitutions and expand
  // the star.
  const String name = dir / "a b;$(echo x)`id` *";
  OProcess touch(Program("touch"), {name});
  EXPECT_EQ(touch.Execute(qev::ProcessOptions::FromBits(17)), ProcessError::None);
  EXPECT_EQ(touch.GetExitCode(), 0);
  EXPECT_TRUE(fs::exists(name));
  // One single entry means that the name arrived as one argument.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(OProcess, ReportsExitCodesAndPrograms) {
  OProcess fails(Program("false"), {});
  EXPECT_EQ(fails.Execute({ProcessOption::Wait, ProcessOption::Hidden}), ProcessError::None);
  EXPECT_EQ(fails.GetExitCode(), 1);
  OProcess exits(Program("sh"), {"-c", "exit 7"});
  EXPECT_EQ(exits.Execute(ProcessOption::Wait), ProcessError::None);
  EXPECT_EQ(exits.GetExitCode(), 7);
  // The shell kills itself, so starting it succeeds while there is no exit code to give.
  OProcess killed(Program("sh"), {"-c", "kill -9 $$"});
  EXPECT_EQ(killed.Execute(ProcessOption::Wait), ProcessError::None);
  EXPECT_EQ(killed.GetExitCode(), std::nullopt);

  const TempDir dir;
  test::WriteFile(dir / "plain", "not a program");
  struct Case {
    String program;
    qev::ProcessOptions options;
    ProcessError error;
  };
  // A program that cannot be started is reported by Execute itself, whether or not it was told to
  // wait.
  for (const Case& c : {Case{dir / "missing", ProcessOption::Wait, ProcessError::NotFound},
                        Case{dir / "missing", ProcessOption::Hidden, ProcessError::NotFound},
                        Case{dir / "plain", ProcessOption::Wait, ProcessError::AccessDenied},
                        Case{dir / "plain", ProcessOption::Hidden, ProcessError::AccessDenied},
                        Case{"true", ProcessOption::Wait, ProcessError::NotFound},  // no search
                        Case{"", ProcessOption::Wait, ProcessError::NotFound}}) {
    OProcess process(c.program, {});
    EXPECT_EQ(process.Execute(c.options), c.error) << c.program;
    EXPECT_EQ(process.GetExitCode(), std::nullopt);
  }
}

TEST(OProcess, TellsHowTheProgramEnded) {
  struct Case {
    const char* script;
    std::optional<int> exitCode;
    std::optional<int> signal;
    bool succeeded;
  };
  for (const Case& c :
       {Case{"exit 0", 0, std::nullopt, true}, Case{"exit 3", 3, std::nullopt, false},
        Case{"kill -KILL $$", std::nullopt, 9, false},
        Case{"kill -TERM $$", std::nullopt, 15, false}}) {
    OProcess process(Program("sh"), {"-c", c.script});
    EXPECT_EQ(process.Execute(ProcessOption::Wait), ProcessError::None) << c.script;
    EXPECT_EQ(process.GetExitCode(), c.exitCode) << c.script;
    EXPECT_EQ(process.GetTermSignal(), c.signal) << c.script;
    EXPECT_EQ(process.RanToEnd(), c.exitCode.has_value()) << c.script;
    EXPECT_EQ(process.Succeeded(), c.succeeded) << c.script;
  }
}

TEST(OProcess, GivesTheProgramNoneOfOurDescriptors) {
  const TempDir dir;
  // A descriptor without close-on-exec, as a host's own files, sockets and locks may be.
  const int opened = ::open((dir / "ours").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(opened, 0);
  // Far above the descriptors that the listing program opens for itself.
  const int ours = ::fcntl(opened, F_DUPFD, 50);
  ::close(opened);
  ASSERT_GE(ours, 50);
  for (const auto options : {qev::ProcessOptions{ProcessOption::Wait}, qev::ProcessOptions{}}) {
    const String listing = dir / (options.Has(ProcessOption::Wait) ? "waited" : "detached");
    // The listing is renamed only once it is complete, so a file under the final name can be read
    // in full.
    OProcess list(Program("sh"), {"-c", "ls /proc/self/fd > " + listing + ".tmp; mv " + listing +
                                            ".tmp " + listing});
    EXPECT_EQ(list.Execute(options), ProcessError::None);
    // A detached program may finish after Execute has returned, so the test looks up to 2000
    // times, 5 ms apart, which is about ten seconds.
    for (int i = 0; i < 2000 && !fs::exists(listing); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The shell's own listing descriptor aside, only standard input, output and error remain.
    std::string names = ReadFile(listing);
    // The listing has one name per line, and the line feed keeps 50 from matching the start of
    // 500.
    EXPECT_EQ(names.find(std::to_string(ours) + "\n"), std::string::npos) << names;
  }
  ::close(ours);
}

TEST(OProcess, RunsAProgramDetachedWithoutWaiting) {
  const TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::WriteFile(dir / "message", "done");
  // The copy blocks until the fifo is read, so it is still running when Execute returns.
  OProcess copy(Program("cp"), {dir / "message", fifo});
  EXPECT_EQ(copy.Execute(ProcessOption::Hidden), ProcessError::None);
  EXPECT_EQ(copy.GetExitCode(), std::nullopt);
  // Opening the fifo for reading is what lets the copy go on and finish.
  EXPECT_EQ(ReadFile(fifo), "done");
}

TEST(Library, LoadsALibraryAndFindsItsFunctions) {
  const Library c("libc.so.6");
  ASSERT_TRUE(c.ModulFound());
  // The cast must match the real signature of strlen, since nothing checks it at the call.
  auto* length = reinterpret_cast<std::size_t (*)(const char*)>(c.GetFunction("strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("seven c"), 7u);
  EXPECT_EQ(c.GetFunction("NoSuchFunction"), nullptr);
  const Library missing("libkyr-missing.so");
  EXPECT_FALSE(missing.ModulFound());
  // A library that failed to load may still be asked for a function and answers null.
  EXPECT_EQ(missing.GetFunction("strlen"), nullptr);
  EXPECT_FALSE(missing.GetLoadError().empty());
  EXPECT_EQ(missing.GetFileName(), "libkyr-missing.so");
}

}  // namespace
}  // namespace kyr
