#pragma once

#include <memory>

#include "kyr/engine/ref.h"
#include "kyr/file/code.h"
#include "kyr/file/file_set.h"
#include "kyr/file/predicate_compiler.h"
#include "kyr/file/predicate_interpreter.h"

namespace kyr {

class KyrColumn;
class KyrColumns;
class KyrSqlParseNode;
class KyrStatus;

/// The WHERE machinery of a cursor that evaluates conditions itself. Its user sets the
/// compiler's columns and parameters, then calls `Start` once per statement, `DescribeParam`
/// when the parameters need types, and at every execution `BindParameterRow` and then
/// `BindResultRow`, then `Evaluate` for each candidate row, and `Clean` when the statement goes.
///
/// When the condition has no OR, each term "column, operator, constant or parameter" on a
/// column with an index is answered once by the index: the answers are intersected into the
/// candidate rows, and the term's column operand is left unbound, which makes the term TRUE
/// row by row. Every other term, a comparison of two columns among them, is evaluated per row.
class KyrSQLAnalyzer {
 public:
  /// `status` receives the compiler's refusals and the evaluation's failures.
  explicit KyrSQLAnalyzer(KyrStatus& status);
  KyrSQLAnalyzer(const KyrSQLAnalyzer&) = delete;
  KyrSQLAnalyzer& operator=(const KyrSQLAnalyzer&) = delete;
  virtual ~KyrSQLAnalyzer() = default;

  /// The operand for a column reference; drivers whose columns have indexes make one that can
  /// ask them.
  virtual std::unique_ptr<KyrOperandAttr> CreateOperandAttr(const KyrColumn* column);

  KyrPredicateCompiler& Compiler() { return compiler_; }
  const KyrCodeList& GetCodeList() const { return compiler_.GetCodeList(); }

  /// Compiles the statement's condition.
  void Start(const KyrSqlParseNode* statement) { compiler_.Start(statement); }
  /// Binds every parameter operand to `row`, where the parameters' values stand at their
  /// positions. Call it before `BindResultRow`, whose index walks read the parameters.
  void BindParameterRow(const ODbRef<ODbRow>& row);
  /// Binds the column operands to `row`, which will hold each candidate row, and asks the
  /// indexes: the rows every indexed term admits, ascending, or null when no index answered.
  /// Call it at every execution: the index answers depend on the parameters' values.
  std::unique_ptr<KyrFILESet> BindResultRow(const ODbRef<ODbRow>& row);
  /// Each parameter compared directly with a column takes that column's description; the others
  /// keep VARCHAR(255). Binds nothing and asks no index.
  void DescribeParam(KyrColumns& parameterColumns);
  /// Whether the row now in the bound rows satisfies the condition; TRUE without one. A value
  /// that cannot be converted gives FALSE and 13, "S1C00", 10044 in the status.
  bool Evaluate() { return interpreter_.Evaluate(compiler_.GetCodeList(), status_); }
  /// Deletes the compiled condition.
  void Clean() { compiler_.Clean(); }

 private:
  /// The index answer for the term whose column operand stands at `position`, or null.
  std::unique_ptr<KyrEvaluateSet> PreFilter(std::size_t position);

  KyrPredicateCompiler compiler_;
  KyrPredicateInterpreter interpreter_;
  KyrStatus& status_;
};

}  // namespace kyr
