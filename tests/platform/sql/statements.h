#pragma once

#include <string_view>
#include <vector>

namespace kyr::test {

/// A statement and its tree as TreeText writes it.
struct ShapeCase {
  std::string_view statement;
  std::string_view tree;
};

/// Whole statements, one or more for each shape the parser makes.
const std::vector<ShapeCase>& StatementShapes();

/// Conditions after `SELECT * FROM t WHERE `, with the condition's tree.
const std::vector<ShapeCase>& ConditionShapes();

/// The prefix that turns a condition of ConditionShapes into a statement.
constexpr std::string_view kConditionPrefix = "SELECT * FROM t WHERE ";

}  // namespace kyr::test
