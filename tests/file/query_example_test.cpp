#include <gtest/gtest.h>

#include "support/run.h"
#include "support/temp_dir.h"

namespace kyr::test {
namespace {

#ifndef KYR_QUERY_PROGRAM
#error "the query example must be built with the tests"
#endif

TEST(QueryExample, PrintsResultsEscapedAndReportsFailures) {
  TempDir folder;
  WriteFile(folder / "t.txt",
            "id;name;day;price\n"
            "1;\"tab\there\";2024-02-29;2.5\n"
            "2;back\\slash;;-7\n"
            "3;;1999-12-31;100\n");
  const std::string input =
      "SELECT name, id FROM t WHERE id < 3\n"
      "SELECT * FROM nothere\n"
      "SELECT day, price FROM t ORDER BY price\n"
      "SELECT COUNT(*) FROM t WHERE name IS NULL\n"
      "SELECT id FROM t WHERE id = 99\n"
      "DELETE FROM t\n";
  const RunResult run =
      RunProgram({KYR_QUERY_PROGRAM, "TYP=TXT;HDR=1;DECDEL=.;DSN=" + folder.Path()}, input);
  EXPECT_EQ(run.output,
            "name\tid\n"
            "tab\\there\t1\n"
            "back\\\\slash\t2\n"
            "\n"
            "\n"
            "day\tprice\n"
            "\\N\t-7\n"
            "2024-02-29\t2.5\n"
            "1999-12-31\t100\n"
            "\n"
            "COUNT(*)\n"
            "1\n"
            "\n"
            "id\n"
            "\n"
            "\n");
  EXPECT_EQ(run.exitCode, 1);
  // One line for each failure, with its SQLSTATE first.
  EXPECT_EQ(run.errors.substr(0, 6), "S0002 ");
  EXPECT_NE(run.errors.find("\nS1C00 "), std::string::npos) << run.errors;
}

TEST(QueryExample, ABadConnectStringFails) {
  const RunResult run = RunProgram({KYR_QUERY_PROGRAM, "TYP=TXT;DSN=/no/such/dir"}, "SELECT 1\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors.substr(0, 6), "01000 ");
}

}  // namespace
}  // namespace kyr::test
