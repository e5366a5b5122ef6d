/*
 * Runs one-term programs through the predicate interpreter and checks the truth value and the
 * status they leave. Term builds the list the interpreter takes, column operand first, then value
 * operand, then operator, with the operands bound to two rows that Set fills afterwards. A test
 * therefore makes a Term, gives it an operator, sets the two values and evaluates. The cases fix
 * how a term treats NULL, letter case, mixed types, an unbound column and a value that cannot be
 * converted.
 */
#include "kyr/file/predicate_interpreter.h"

#include <gtest/gtest.h>

#include "engine/values.h"
#include "kyr/engine/column.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/status.h"
#include "kyr/file/operators.h"
#include "predicate_fixture.h"

namespace kyr {
namespace {

using test::Text;
using Code = KyrOperatorCode;

/// A one-term program `column op value` over one row, built by hand as the compiler would.
class Term {
 public:
  /// The rows are made over `width`, of which only the entry at position 1 is read.
  Term(KyrColumns& width, KyrDatabaseType columnType, KyrDatabaseType valueType)
      : column_(new KyrColumn("a", columnType, 10, 0, ColumnFlags(ColumnFlag::Nullable), 0)),
        row_(new ODbRow(width, true)),
        parameters_(new ODbRow(width, true)) {
    // Positions count from 1 and index the row, so this operand reads what Set stores in
    // (*row_)[1]. The parameter below uses position 1 of its own row.
    column_->position = 1;
    auto attr = std::make_unique<KyrOperandAttr>(column_.get());
    // A plain pointer, because the list takes ownership a few lines on; it stays valid while the
    // operand remains at the front of list_.
    attr_ = attr.get();
    attr_->BindValue(row_);
    list_.push_back(std::move(attr));
    parameter_ = new KyrColumn("p", valueType, 10, 0, ColumnFlags(ColumnFlag::Nullable), 0);
    parameter_->position = 1;
    auto value = std::make_unique<KyrOperandAttr>(parameter_.get());
    value->BindValue(parameters_);
    list_.push_back(std::move(value));
  }
  /// The program becomes the operands the operator takes, then the operator.
  void SetOperator(std::unique_ptr<KyrOperator> op) {
    // IS NOT NULL takes one operand, so the resize drops the value operand and leaves column,
    // operator; a comparison takes two and keeps both. The list must hold just the operands at
    // this point, so call this once per Term.
    list_.resize(op->RequestedOperands());
    list_.push_back(std::move(op));
  }
  // Replaces the values inside rows that the operands are already bound to, so no new BindValue is
  // needed.
  void Set(const XaqAny& column, const XaqAny& value) {
    *(*row_)[1] = ODbVariant(column);
    *(*parameters_)[1] = ODbVariant(value);
  }
  bool Evaluate() { return interpreter_.Evaluate(list_, status_); }
  KyrOperandAttr& Column() { return *attr_; }
  KyrStatus& Status() { return status_; }

 private:
  // Members are destroyed in reverse order, so the operands in list_ go before the columns and
  // rows they were made from.
  ODbRef<KyrColumn> column_, parameter_;
  ODbRef<ODbRow> row_, parameters_;
  KyrOperandAttr* attr_ = nullptr;
  KyrCodeList list_;
  KyrPredicateInterpreter interpreter_;
  KyrStatus status_;
};

// A default-constructed XaqAny holds no value and serves as SQL NULL.
const XaqAny kNull{};

using PredicateInterpreter = test::PredicateTest;

// With no operand to read and no operator to run, the answer must be the one that rejects no row.
TEST_F(PredicateInterpreter, EmptyProgramIsTrue) {
  KyrPredicateInterpreter interpreter;
  KyrStatus status;
  EXPECT_TRUE(interpreter.Evaluate(KyrCodeList{}, status));
}

TEST_F(PredicateInterpreter, TermsFollowNullsCaseAndValue) {
  test::ConverterScope converter;
  struct Case {
    const char* what;
    KyrDatabaseType columnType, valueType;
    // A factory rather than an operator, since SetOperator takes ownership and the case table is
    // const. The unary plus in the table turns a captureless lambda into this pointer type.
    std::unique_ptr<KyrOperator> (*op)();
    XaqAny column, value;
    bool expected;
  };
  using T = KyrDatabaseType;
  auto eq = [] { return std::unique_ptr<KyrOperator>(new KyrOp_COMPARE(Code::Equal)); };
  auto ne = [] { return std::unique_ptr<KyrOperator>(new KyrOp_COMPARE(Code::NotEqual)); };
  auto lt = [] { return std::unique_ptr<KyrOperator>(new KyrOp_COMPARE(Code::Less)); };
  auto like = [] { return std::unique_ptr<KyrOperator>(new KyrOp_LIKE(u'\\')); };
  auto notLike = [] { return std::unique_ptr<KyrOperator>(new KyrOp_NOTLIKE(u'\\')); };
  auto isNull = [] { return std::unique_ptr<KyrOperator>(new KyrOp_ISNULL()); };
  // A NULL on either side makes a comparison FALSE, and LIKE as well as NOT LIKE, so NOT LIKE is
  // not the plain negation of LIKE. Numbers compare by value: 9.5 < 10 holds, while as texts "9.5"
  // would come after "10". Texts ignore case, so "ab" matches A% and its NOT LIKE is FALSE. A
  // LongVarChar value makes the term FALSE even when both texts are equal.
  const Case cases[] = {
      {"NULL = 5", T::Double, T::Double, +eq, kNull, test::Double(5), false},
      {"NULL <> 5", T::Double, T::Double, +ne, kNull, test::Double(5), false},
      {"5 = NULL", T::Double, T::Double, +eq, test::Double(5), kNull, false},
      {"NULL LIKE %", T::VarChar, T::VarChar, +like, kNull, Text(u"%"), false},
      {"NULL NOT LIKE x", T::VarChar, T::VarChar, +notLike, kNull, Text(u"x"), false},
      {"a LIKE NULL", T::VarChar, T::VarChar, +like, Text(u"a"), kNull, false},
      {"a NOT LIKE NULL", T::VarChar, T::VarChar, +notLike, Text(u"a"), kNull, false},
      {"ab NOT LIKE x%", T::VarChar, T::VarChar, +notLike, Text(u"ab"), Text(u"x%"), true},
      {"ab NOT LIKE A%", T::VarChar, T::VarChar, +notLike, Text(u"ab"), Text(u"A%"), false},
      {"ROSE = rose", T::VarChar, T::VarChar, +eq, Text(u"ROSE"), Text(u"rose"), true},
      {"APPLE < b", T::VarChar, T::VarChar, +lt, Text(u"APPLE"), Text(u"b"), true},
      {"10.0 = integer 10", T::Double, T::Integer, +eq, test::Double(10), test::Long(10), true},
      {"9.5 < integer 10", T::Double, T::Integer, +lt, test::Double(9.5), test::Long(10), true},
      {"10.0 = text 10", T::Double, T::Double, +eq, test::Double(10), Text(u"10"), true},
      {"date = same date", T::Date, T::Date, +eq, test::DateOf(1999, 12, 31),
       test::DateOf(1999, 12, 31), true},
      {"date < later date", T::Date, T::Date, +lt, test::DateOf(1999, 12, 31),
       test::DateOf(2000, 1, 1), true},
      {"NULL IS NULL", T::Double, T::Double, +isNull, kNull, kNull, true},
      {"1 IS NULL", T::Double, T::Double, +isNull, test::Double(1), kNull, false},
      {"memo = x", T::VarChar, T::LongVarChar, +eq, Text(u"x"), Text(u"x"), false},
  };
  for (const Case& c : cases) {
    Term term(*columns, c.columnType, c.valueType);
    term.SetOperator(c.op());
    term.Set(c.column, c.value);
    EXPECT_EQ(term.Evaluate(), c.expected) << c.what;
    // FALSE from a NULL or a memo is an ordinary answer, so the status must stay at Success.
    EXPECT_EQ(term.Status().GetCode(), KyrStatusCode::Success) << c.what;
  }
}

TEST_F(PredicateInterpreter, AnUnboundColumnLeavesEveryTermTrue) {
  struct Case {
    std::unique_ptr<KyrOperator> (*op)();
    const char16_t* value;  // one for which the bound term is FALSE on "a"
  };
  const Case cases[] = {
      {[] { return std::unique_ptr<KyrOperator>(new KyrOp_COMPARE(Code::Equal)); }, u"b"},
      {[] { return std::unique_ptr<KyrOperator>(new KyrOp_COMPARE(Code::Greater)); }, u"b"},
      {[] { return std::unique_ptr<KyrOperator>(new KyrOp_LIKE(0)); }, u"b"},
      {[] { return std::unique_ptr<KyrOperator>(new KyrOp_NOTLIKE(0)); }, u"A"},
      {[] { return std::unique_ptr<KyrOperator>(new KyrOp_ISNULL()); }, u""},
      {[] { return std::unique_ptr<KyrOperator>(new KyrOp_ISNOTNULL()); }, u""}};
  for (const Case& c : cases) {
    Term term(*columns, KyrDatabaseType::VarChar, KyrDatabaseType::VarChar);
    term.SetOperator(c.op());
    // IS NOT NULL is FALSE only on NULL, so its column gets NULL; the other terms get "a". The
    // operators made here are thrown away after being asked for their kind.
    term.Set(c.op()->RequestedOperands() == 1 && dynamic_cast<KyrOp_ISNOTNULL*>(c.op().get())
                 ? kNull
                 : Text(u"a"),
             Text(c.value));
    // The bound result comes first: without a FALSE here, the TRUE after Unbind would prove
    // nothing.
    EXPECT_FALSE(term.Evaluate()) << "bound, against " << test::Utf8(c.value);
    term.Column().Unbind();
    EXPECT_TRUE(term.Evaluate()) << "unbound, against " << test::Utf8(c.value);
  }
}

TEST_F(PredicateInterpreter, AFailedConversionIsReportedNotThrown) {
  test::ConverterScope converter;
  Term term(*columns, KyrDatabaseType::Double, KyrDatabaseType::Double);
  term.SetOperator(std::make_unique<KyrOp_COMPARE>(Code::Equal));
  // Against a number the text has to become a number too; "10" did in the table above, "abc"
  // cannot. The caller has to read the status to tell this FALSE from a plain one.
  term.Set(test::Double(1), Text(u"abc"));
  EXPECT_FALSE(term.Evaluate());
  EXPECT_EQ(term.Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(term.Status().GetSQLState(), "S1C00");
  EXPECT_EQ(term.Status().GetMessage(),
            KyrStatus::CreateErrorMessage(KyrResId(KyrMessage::ValueNotConvertible).c_str()));
}

}  // namespace
}  // namespace kyr
