// Writes the statements of the parser's tests into the folder given, one a file, and
// statements on the table that the target runs them on.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/sql/statements.h"

int main(int argc, char** argv) {
  // Any other argument count ends the program before it touches the disk.
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int count = 0;
  // The count goes up before the name is built, so the files run seed1, seed2 and on through all
  // three sources. Nothing is cleared first: a second run into the same folder overwrites these
  // names and leaves other files there. Binary mode writes the bytes of a statement without
  // translating line ends.
  auto write = [&](const std::string& statement) {
    std::ofstream(folder / ("seed" + std::to_string(++count)), std::ios::binary) << statement;
  };
  for (const auto& c : kyr::test::StatementShapes()) write(std::string(c.statement));
  for (const auto& c : kyr::test::ConditionShapes()) {
    // A condition shape is only the tail of a statement, so the shared prefix goes in front.
    write(std::string(kyr::test::kConditionPrefix) + std::string(c.statement));
  }
  for (const char* statement : {
           "SELECT * FROM fz",
           "SELECT NAME, N FROM fz WHERE NAME LIKE 'p%' OR N BETWEEN -1 AND 2 ORDER BY N DESC",
           "SELECT * FROM fz WHERE NAME = 'mango' AND OK = TRUE",
           "SELECT * FROM fz WHERE N >= 0.5 ORDER BY NAME",
           "SELECT * FROM fz WHERE DAY < {d '2024-03-04'} AND NOTE IS NOT NULL",
           "SELECT COUNT(*) FROM fz",
           "SELECT NAME FROM fz WHERE N IN (1, 2.5, -2) AND NOT NAME LIKE '%a_!%' ESCAPE '!'",
           "INSERT INTO fz (NAME, N, DAY, OK, NOTE) VALUES ('new', 3.5, {d '2025-01-01'}, "
           "FALSE, 'a memo')",
           "UPDATE fz SET N = N + 1, NOTE = 'longer memo text' WHERE NAME <> 'fig'",
           "DELETE FROM fz WHERE N < 0",
       })
    write(statement);
  return 0;
}
