/*
 * Runs a child program with its three standard streams tied to files in a temporary directory,
 * waits for it and reads the files back. With files instead of pipes, neither process can block on
 * a full pipe. OutputOf builds on this and turns a nonzero exit code into an exception.
 */
#include "support/run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/temp_dir.h"

namespace kyr::test {

RunResult RunProgram(const std::vector<std::string>& arguments, std::string_view input) {
  const TempDir dir;
  const std::string in = dir / "in", out = dir / "out", err = dir / "err";
  WriteFile(in, input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT, 0600);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (error) throw std::runtime_error("cannot run " + arguments[0] + ": " + std::strerror(error));

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("lost " + arguments[0]);
  }
  // A child ended by a signal has no exit code and is reported as -1, which OutputOf treats as a
  // failure too.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

std::string OutputOf(const std::vector<std::string>& arguments, std::string_view input) {
  RunResult result = RunProgram(arguments, input);
  if (result.exitCode != 0) throw std::runtime_error(arguments[0] + " failed: " + result.errors);
  return std::move(result.output);
}

}  // namespace kyr::test
