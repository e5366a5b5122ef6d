#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"
#include "support/test_driver.h"

namespace kyr::test {

inline constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

/// An environment with the test driver over a small catalog, and a parser for statements.
///
/// Tables: a (x INTEGER, y VARCHAR(20)), b (y VARCHAR(30), z DOUBLE); with primary keys:
/// ka (k, v), kb (bk, ak, v), kc (ck, bk2), kd (k, w), ke (ek, ck2), the composite ca (k1, k2,
/// v) and cb (j1, j2, v); the view kv (k with key flags, v).
class StatementTest : public ::testing::Test {
 protected:
  StatementTest() {
    ResetTestSource();
    AddTestDriver(*environment);
    const TestColumn integer{"", KyrDatabaseType::Integer, 10};
    const auto column = [&](const char* name, ColumnFlags flags = {ColumnFlag::Nullable}) {
      TestColumn made = integer;
      made.name = name;
      made.flags = flags;
      return made;
    };
    source.tables["a"] = {{column("x"), {"y", KyrDatabaseType::VarChar, 20}}};
    source.tables["b"] = {{{"y", KyrDatabaseType::VarChar, 30}, {"z", KyrDatabaseType::Double}}};
    source.tables["ka"] = {{column("k", kPrimaryKey), column("v")}};
    source.tables["kb"] = {{column("bk", kPrimaryKey), column("ak"), column("v")}};
    source.tables["kc"] = {{column("ck", kPrimaryKey), column("bk2")}};
    source.tables["kd"] = {{column("k", kPrimaryKey), column("w")}};
    source.tables["ke"] = {{column("ek", kPrimaryKey), column("ck2")}};
    source.tables["ca"] = {{column("k1", kPrimaryKey), column("k2", kPrimaryKey), column("v")}};
    source.tables["cb"] = {{column("j1", kPrimaryKey), column("j2", kPrimaryKey), column("v")}};
    source.tables["kv"] = {{column("k", kPrimaryKey), column("v")}, true};
  }
  ~StatementTest() override { ResetTestSource(); }

  /// The test connection, opened on first use with the extra options given then.
  KyrConnection& Connection(const std::string& extra = "") {
    if (!connection_) {
      connection_ = environment->OpenConnection(kTestConnect + extra);
      if (!connection_) ADD_FAILURE() << environment->Status().GetMessage();
    }
    return *connection_;
  }

  /// The tree of a statement, which the fixture keeps; the test fails when it does not parse.
  const KyrSqlParseNode* Parse(const std::string& sql) {
    String error;
    trees_.push_back(parser_.ParseTree(error, sql));
    EXPECT_NE(trees_.back(), nullptr) << sql << ": " << error;
    return trees_.back().get();
  }

  KyrEnvironmentRef environment;
  TestSource& source = TheTestSource();

 private:
  KyrSqlParser parser_;
  KyrConnection* connection_ = nullptr;
  std::vector<std::unique_ptr<KyrSqlParseNode>> trees_;
};

}  // namespace kyr::test
