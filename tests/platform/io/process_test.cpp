#include "kyr/platform/io/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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

String Program(const char* name) {
  for (const char* directory : {"/usr/bin/", "/bin/"}) {
    if (fs::exists(String(directory) + name)) return String(directory) + name;
  }
  ADD_FAILURE() << name << " is missing";
  return name;
}

TEST(OProcess, PassesArgumentsAsTheyAreWithoutAShell) {
  const TempDir dir;
  const String name = dir / "a b;$(echo x)`id` *";
  OProcess touch(Program("touch"), {name});
  EXPECT_EQ(touch.Execute(qev::ProcessOptions::FromBits(17)), ProcessError::None);
  EXPECT_EQ(touch.GetExitCode(), 0);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(OProcess, ReportsExitCodesAndPrograms) {
  OProcess fails(Program("false"), {});
  EXPECT_EQ(fails.Execute({ProcessOption::Wait, ProcessOption::Hidden}), ProcessError::None);
  EXPECT_EQ(fails.GetExitCode(), 1);
  OProcess exits(Program("sh"), {"-c", "exit 7"});
  EXPECT_EQ(exits.Execute(ProcessOption::Wait), ProcessError::None);
  EXPECT_EQ(exits.GetExitCode(), 7);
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

TEST(OProcess, RunsAProgramDetachedWithoutWaiting) {
  const TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::WriteFile(dir / "message", "done");
  // The copy blocks until the fifo is read, so it is still running when Execute returns.
  OProcess copy(Program("cp"), {dir / "message", fifo});
  EXPECT_EQ(copy.Execute(ProcessOption::Hidden), ProcessError::None);
  EXPECT_EQ(copy.GetExitCode(), std::nullopt);
  EXPECT_EQ(ReadFile(fifo), "done");
}

TEST(Library, LoadsALibraryAndFindsItsFunctions) {
  const Library c("libc.so.6");
  ASSERT_TRUE(c.ModulFound());
  auto* length = reinterpret_cast<std::size_t (*)(const char*)>(c.GetFunction("strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("seven c"), 7u);
  EXPECT_EQ(c.GetFunction("NoSuchFunction"), nullptr);
  const Library missing("libkyr-missing.so");
  EXPECT_FALSE(missing.ModulFound());
  EXPECT_EQ(missing.GetFunction("strlen"), nullptr);
  EXPECT_FALSE(missing.GetLoadError().empty());
  EXPECT_EQ(missing.GetFileName(), "libkyr-missing.so");
}

}  // namespace
}  // namespace kyr
