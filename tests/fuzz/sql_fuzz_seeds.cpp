// Writes the statements of the parser's tests into the folder given, one a file.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/sql/statements.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int count = 0;
  auto write = [&](const std::string& statement) {
    std::ofstream(folder / ("seed" + std::to_string(++count)), std::ios::binary) << statement;
  };
  for (const auto& c : kyr::test::StatementShapes()) write(std::string(c.statement));
  for (const auto& c : kyr::test::ConditionShapes()) {
    write(std::string(kyr::test::kConditionPrefix) + std::string(c.statement));
  }
  return 0;
}
