/*
 * Checks the translation of WHERE clauses into a postfix program, the refusals for clauses that
 * cannot be translated, and the description of parameters. Each test compiles a statement through
 * an analyzer and then looks at its code list, its status or the parameter columns. For comparison
 * the code list is printed as text, one word per operand or operator in the order of evaluation.
 */
#include "kyr/file/predicate_compiler.h"

#include <gtest/gtest.h>

#include "engine/values.h"
#include "kyr/engine/messages.h"
#include "kyr/file/operators.h"
#include "predicate_fixture.h"

namespace kyr::test {
namespace {

/// A readable form of a compiled program: operands by kind, operators by name.
std::string Program(const KyrCodeList& list) {
  std::string out;
  for (const std::unique_ptr<KyrCode>& code : list) {
    if (!out.empty()) out += ' ';
    const KyrCode& c = *code;
    if (c.IsA(KyrOperandAttr::StaticType())) {
      out += static_cast<const KyrOperandAttr&>(c).GetColumn()->name;
    } else if (c.IsA(KyrOperandParam::StaticType())) {
      // Parameters print their position, counted from 1 in the order they appear, so a mix-up of
      // two markers would show.
      out += "?" + std::to_string(static_cast<const KyrOperandParam&>(c).GetColumnPosition());
    } else if (c.IsA(KyrOperandConst::StaticType())) {
      const auto& constant = static_cast<const KyrOperandConst&>(c);
      const ODbVariant& value = *constant.Value();
      if (value.isNull())
        out += "NULL";
      else if (constant.GetOperandType() == KyrDatabaseType::VarChar)
        out += "'" + Utf8(value.toString()) + "'";
      else
        out += std::to_string(value.toDouble());
    } else if (c.IsA(KyrOp_COMPARE::StaticType())) {
      // Prints the numeric operator code. As the cases below show, 97 is =, 98 is <>, 99 is <, 100
      // is <=, 101 is > and 102 is >=.
      out +=
          "CMP" + std::to_string(static_cast<int>(static_cast<const KyrOp_COMPARE&>(c).GetCode()));
    } else if (dynamic_cast<const KyrOp_NOTLIKE*>(&c)) {
      // The negated forms are tested before LIKE and ISNULL, so that an operator which also passes
      // as the plain form is not printed without its negation.
      out += "NOTLIKE";
    } else if (c.IsA(KyrOp_LIKE::StaticType())) {
      out += "LIKE";
    } else if (dynamic_cast<const KyrOp_ISNOTNULL*>(&c)) {
      out += "ISNOTNULL";
    } else if (c.IsA(KyrOp_ISNULL::StaticType())) {
      out += "ISNULL";
    } else if (c.IsA(KyrOp_AND::StaticType())) {
      out += "AND";
    } else if (c.IsA(KyrOp_OR::StaticType())) {
      out += "OR";
    } else {
      // An unknown kind still leaves a word in the text, so it breaks the comparison instead of
      // going unnoticed.
      out += "?code";
    }
  }
  return out;
}

using CompilerTest = PredicateTest;

TEST_F(CompilerTest, CompilesAcceptedShapesToPostfix) {
  ConverterScope converter;
  struct Case {
    const char* sql;
    const char* program;
  };
  // Operands come before their operator: in the first program OR joins the LIKE and IS NULL
  // results, then AND joins that with id = 1. A literal takes the type of the column it meets, so
  // '7' beside price becomes a number, while 5 = 6 is compiled as it stands and not worked out. Of
  // an UPDATE only the WHERE clause is compiled, and without one the program is empty.
  for (const Case& c : {
           Case{"SELECT * FROM t WHERE id = 1 AND (name LIKE 'x%' OR d IS NULL)",
                "id 1.000000 CMP97 name 'x%' LIKE d ISNULL OR AND"},
           {"SELECT * FROM t", ""},
           {"SELECT * FROM t WHERE 5 = 6", "5.000000 6.000000 CMP97"},
           {"SELECT * FROM t WHERE price = '7'", "price 7.000000 CMP97"},
           {"SELECT * FROM t WHERE price < -2.5", "price -2.500000 CMP99"},
           {"SELECT * FROM t WHERE t.PRICE >= 3 OR name <> 'a'",
            "price 3.000000 CMP102 name 'a' CMP98 OR"},
           {"SELECT * FROM t WHERE name NOT LIKE ? AND price > ?",
            "name ?1 NOTLIKE price ?2 CMP101 AND"},
           {"SELECT * FROM t WHERE name IS NOT NULL", "name ISNOTNULL"},
           {"SELECT * FROM t WHERE TRUE", "1.000000"},
           {"SELECT * FROM t WHERE price <= id", "price id CMP100"},
           {"UPDATE t SET price = -5 WHERE id = 3", "id 3.000000 CMP97"},
           {"DELETE FROM t WHERE name = 'x'", "name 'x' CMP97"},
       }) {
    // The status is shared by all cases, so an earlier result has to be cleared before the next
    // statement.
    status = KyrStatus();
    KyrSQLAnalyzer analyzer(status);
    EXPECT_TRUE(Compile(analyzer, c.sql)) << c.sql << ": " << status.GetMessage();
    EXPECT_EQ(Program(analyzer.GetCodeList()), c.program) << c.sql;
  }
}

TEST_F(CompilerTest, RefusesWhatItCannotEvaluate) {
  ConverterScope converter;
  struct Case {
    const char* sql;
    const char* state;
    KyrMessage message;
  };
  using enum KyrMessage;
  // Three groups: shapes the compiler does not translate, such as a literal on the left of a
  // column; clauses naming an unknown column or misusing LIKE; and literals that do not convert to
  // the column's type. The text '7' is refused for id although price accepts it.
  for (const Case& c : {
           Case{"SELECT * FROM t WHERE 5 = id", "S1000", StatementTooComplex},
           {"SELECT * FROM t WHERE NOT id = 5", "S1000", StatementTooComplex},
           {"SELECT * FROM t WHERE id BETWEEN 1 AND 2", "S1000", StatementTooComplex},
           {"SELECT * FROM t WHERE id IN (1, 2)", "S1000", StatementTooComplex},
           {"SELECT * FROM t WHERE id + 1 = 2", "S1000", StatementTooComplex},
           {"SELECT * FROM t WHERE id = 1 + 1", "S1000", StatementTooComplex},
           {"SELECT * FROM t WHERE d = {fn now()}", "S1000", StatementTooComplex},
           {"DELETE FROM t WHERE CURRENT OF c", "S1000", StatementTooComplex},
           {"UPDATE t SET id = 1 WHERE CURRENT OF c", "S1000", StatementTooComplex},
           {"SELECT * FROM t WHERE nothing = 1", "S1000", InvalidStatement},
           {"SELECT * FROM t WHERE name LIKE price", "S1000", InvalidStatement},
           {"SELECT * FROM t WHERE 'a' LIKE 'b'", "S1000", InvalidStatement},
           {"SELECT * FROM t WHERE id = '7'", "S1C00", ValueNotConvertible},
           {"SELECT * FROM t WHERE price = 'abc'", "S1C00", ValueNotConvertible},
           {"SELECT * FROM t WHERE d = {D 'not a date'}", "S1C00", ValueNotConvertible},
       }) {
    status = KyrStatus();
    KyrSQLAnalyzer analyzer(status);
    EXPECT_FALSE(Compile(analyzer, c.sql)) << c.sql;
    EXPECT_EQ(status.GetSQLState(), c.state) << c.sql;
    // The expected text is built from the message's resource, so the test does not depend on its
    // wording.
    EXPECT_EQ(status.GetMessage(), KyrStatus::CreateErrorMessage(KyrResId(c.message).c_str()))
        << c.sql;
  }
}

TEST_F(CompilerTest, ParametersTakeNamesPositionsAndTheColumnsTheyMeet) {
  KyrSQLAnalyzer analyzer(status);
  ASSERT_TRUE(
      Compile(analyzer, "SELECT * FROM t WHERE price > ? AND name LIKE :city AND ? = 5 AND d < ?"));
  analyzer.DescribeParam(*parameters);
  // Four parameters and slot 0, which is not a parameter.
  ASSERT_EQ(parameters->Count(), 5);
  struct Expected {
    const char* name;
    KyrDatabaseType type;
  };
  // A parameter takes its type from the column it is compared with: price, name and d give double,
  // text and date. The third meets only the literal 5, so it falls back to text of length 255.
  const Expected expected[] = {{"?", KyrDatabaseType::Double},
                               {"city", KyrDatabaseType::VarChar},
                               {"?", KyrDatabaseType::VarChar},
                               {"?", KyrDatabaseType::Date}};
  for (std::uint16_t i = 1; i < 5; ++i) {
    const KyrColumn& column = *parameters->at(i);
    EXPECT_EQ(column.name, expected[i - 1].name) << i;
    EXPECT_EQ(column.type, expected[i - 1].type) << i;
    EXPECT_EQ(column.position, i);
  }
  EXPECT_EQ(parameters->at(3)->length, 255u);
  EXPECT_EQ(parameters->at(1)->length, 15u);
}

TEST_F(CompilerTest, LikeEscapeIsTheWholeFirstCharacter) {
  KyrSQLAnalyzer analyzer(status);
  ASSERT_TRUE(
      Compile(analyzer, "SELECT * FROM t WHERE name NOT LIKE 'a\xc3\xa9%' ESCAPE '\xc3\xa9'"));
  // In postfix order the operator of a single term comes last, so the end of the list is the LIKE
  // operator.
  const auto* op = dynamic_cast<const KyrOp_NOTLIKE*>(analyzer.GetCodeList().back().get());
  ASSERT_NE(op, nullptr);
  // The escape character takes two bytes in UTF-8 but is one UTF-16 unit; using the first byte
  // alone would give 0xC3 instead of 0xE9.
  EXPECT_EQ(op->GetEscape(), u'\u00e9');
  ASSERT_TRUE(Compile(analyzer, "SELECT * FROM t WHERE name LIKE 'x' ESCAPE ''"));
  EXPECT_EQ(static_cast<const KyrOp_LIKE&>(*analyzer.GetCodeList().back()).GetEscape(), 0);
}

}  // namespace
}  // namespace kyr::test
