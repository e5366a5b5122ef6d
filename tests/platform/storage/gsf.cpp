/*
 * Runs the gsf program and turns its output into maps and byte strings that tests can compare with
 * what the storage itself reports.
 */
#include "gsf.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/run.h"

namespace kyr::test {

std::map<std::string, std::string> GsfList(const std::string& file) {
  // "f 12 Table/big" gives the groups "f", "12" and "Table/big"; a date and time before the size
  // is skipped.
  static const std::regex kLine(R"(^([df]) +(?:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d +)?(\d+) (.*)$)");
  std::map<std::string, std::string> elements;
  std::istringstream lines(OutputOf({"gsf", "list", file}));
  std::string line;
  std::getline(lines, line);  // the file's name
  while (std::getline(lines, line)) {
    std::smatch match;
    // An unknown line throws, so a change in gsf's output cannot pass as a missing element.
    if (!std::regex_match(line, match, kLine)) throw std::runtime_error("gsf shows: " + line);
    if (match[3] == "*root*") continue;
    elements[match[3]] = match[1] == "d" ? "d" : "f " + std::string(match[2]);
  }
  return elements;
}

std::map<std::string, std::string> AsGsfLists(std::map<std::string, std::string> tree) {
  for (auto& [path, kind] : tree) {
    const auto next = tree.upper_bound(path);
    const bool holds = next != tree.end() && next->first.rfind(path + "/", 0) == 0;
    // Only values change and only keys are looked up, so a storage whose one child becomes "f 0"
    // still counts as holding something.
    if (kind == "d" && !holds) kind = "f 0";
  }
  return tree;
}

std::string GsfCat(const std::string& file, const std::string& member) {
  return OutputOf({"gsf", "cat", file, member});
}

void GsfCreate(const std::string& file, const std::vector<std::string>& sources) {
  std::vector<std::string> arguments{"gsf", "createole", file};
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  OutputOf(arguments);
}

}  // namespace kyr::test
