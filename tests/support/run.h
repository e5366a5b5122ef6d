#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyr::test {

struct RunResult {
  int exitCode = 0;
  std::string output;
  std::string errors;
};

/// Runs another program, found on PATH, with `input` as its standard input.
RunResult RunProgram(const std::vector<std::string>& arguments, std::string_view input = {});

/// The standard output of a program that must succeed. Throws with its errors when it does not.
std::string OutputOf(const std::vector<std::string>& arguments, std::string_view input = {});

}  // namespace kyr::test
