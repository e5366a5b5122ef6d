#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor/statement_fixture.h"
#include "kyr/cursor/row.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/status.h"
#include "kyr/file/sql_analyzer.h"

namespace kyr::test {

/// A table of four columns for conditions to name: id INTEGER, name VARCHAR(20), price DOUBLE
/// and d DATE, at positions 1 to 4; and the analyzer that compiles against them.
class PredicateTest : public StatementTest {
 protected:
  enum Position : std::uint16_t { kId = 1, kName, kPrice, kDate, kWidth };

  PredicateTest() {
    columns = new KyrColumns(Connection());
    parameters = new KyrColumns(Connection());
    AddColumn("id", KyrDatabaseType::Integer, 10);
    AddColumn("name", KyrDatabaseType::VarChar, 20);
    AddColumn("price", KyrDatabaseType::Double, 15);
    AddColumn("d", KyrDatabaseType::Date, 10);
  }

  void AddColumn(const char* name, KyrDatabaseType type, std::uint32_t length) {
    ODbRef<KyrColumn> column =
        new KyrColumn(name, type, length, 0, ColumnFlags(ColumnFlag::Nullable), 0);
    column->position = columns->Count();
    columns->Append(column);
  }

  /// Compiles the WHERE condition of `sql` with `analyzer`, which the fixture's columns and
  /// parameters serve; false when the status holds an error.
  bool Compile(KyrSQLAnalyzer& analyzer, const std::string& sql) {
    analyzer.Clean();
    parameters = new KyrColumns(Connection());
    analyzer.Compiler().SetColumns(columns);
    analyzer.Compiler().SetParameters(parameters, "");
    analyzer.Start(Parse(sql));
    return status.GetCode() != KyrStatusCode::Error;
  }

  ODbRef<KyrColumns> columns;
  ODbRef<KyrColumns> parameters;
  KyrStatus status;
};

}  // namespace kyr::test
