#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/table.h"

namespace kyr::test {

/// Appends a column made by the table to its edited columns.
inline void AddColumn(KyrTable& table, const TestColumn& definition) {
  KyrColumn* column = table.CreateColumn(definition.name, definition.type, definition.length,
                                         definition.scale, definition.flags);
  ASSERT_NE(column, nullptr);
  column->position = table.GetColumns()->Count();
  table.GetColumns()->Append(column);
}

/// The columns of a list, the bookmark column left out, as the catalog writes them.
inline std::vector<TestColumn> ColumnsOf(const KyrColumns& columns) {
  std::vector<TestColumn> definitions;
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    definitions.push_back({column.name, column.type, column.length, column.scale, column.flags});
  }
  return definitions;
}

/// The names of the catalog's tables and views, in order.
inline std::vector<std::string> CatalogNames(const TestSource& source) {
  std::vector<std::string> names;
  for (const auto& [name, table] : source.tables) names.push_back(name);
  return names;
}

/// An engine test with one open connection of the test driver, made in `SetUp` so that a test
/// can configure the source first and call `Reconnect`.
class SchemaTest : public EngineTest {
 protected:
  void SetUp() override { Reconnect(); }

  /// Opens a new connection with the source as it is now, in place of the old one.
  void Reconnect(const std::string& extra = "") {
    if (connection) connection->RemoveFromParent();
    connection = OpenTestConnection(extra);
    ASSERT_NE(connection, nullptr);
  }

  /// Makes the source use catalogs and schemas in statements and table definitions.
  void UseCatalogsAndSchemas(bool catalogs, bool schemas) {
    source.SetInfo(MetaInfo::CatalogUsage, static_cast<std::int16_t>(catalogs ? 0x05 : 0));
    source.SetInfo(MetaInfo::SchemaUsage, static_cast<std::int16_t>(schemas ? 0x05 : 0));
  }

  /// The events of the environment's hooks pair up: every begin has its end.
  static void ExpectPairedHooks(const std::vector<std::string>& events) {
    int open = 0;
    for (const std::string& event : events) {
      if (event == "begin") ++open;
      if (event == "end") --open;
      ASSERT_GE(open, 0) << "an end without its begin";
    }
    EXPECT_EQ(open, 0) << "a begin without its end";
  }

  KyrConnection* connection = nullptr;
};

}  // namespace kyr::test
