#pragma once

#include <cstdint>

#include "kyr/engine/ref.h"
#include "kyr/file/code.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrColumns;
class KyrOperator;
class KyrSQLAnalyzer;
class KyrSqlParseNode;
class KyrStatus;

/// Turns the WHERE condition of a parsed statement into a postfix code list. It takes
/// comparisons (a column on the left, or a literal, TRUE, FALSE, a parameter or a date escape on
/// the right), LIKE and NOT LIKE with a string or parameter pattern and an optional escape, IS
/// [NOT] NULL of a column, AND, OR and parentheses. Anything else is refused with a status:
/// 13, "S1000", 10016 for an invalid condition, 13, "S1000", 10017 for one too complex, and
/// 13, "S1C00", 10044 for a string literal that the column's type cannot take.
class KyrPredicateCompiler {
 public:
  /// `analyzer` makes the column operands; `status` receives every refusal.
  KyrPredicateCompiler(KyrSQLAnalyzer* analyzer, KyrStatus& status);
  KyrPredicateCompiler(const KyrPredicateCompiler&) = delete;
  KyrPredicateCompiler& operator=(const KyrPredicateCompiler&) = delete;
  virtual ~KyrPredicateCompiler() = default;

  /// The columns that column references may name (by the list's own case rule), which the
  /// column operands keep pointing into.
  void SetColumns(const ODbRef<KyrColumns>& columns) { columns_ = columns; }
  const ODbRef<KyrColumns>& GetColumns() const { return columns_; }
  /// Where parameters are described, and the statement's parameter names separated by ';'.
  void SetParameters(const ODbRef<KyrColumns>& parameterColumns, const String& parameterTexts);

  /// Compiles the WHERE condition of a SELECT or a searched UPDATE or DELETE, appending to the
  /// list; a statement without one compiles nothing. A positioned UPDATE or DELETE is refused as
  /// too complex. Nothing is compiled while the status holds an error.
  void Start(const KyrSqlParseNode* statement);
  /// Compiles one node of a condition; the operand when it was one, else null.
  KyrOperand* Execute(const KyrSqlParseNode* node);

  /// Deletes every code object. The OR mark stays.
  void Clean() { codeList_.clear(); }

  KyrCodeList& GetCodeList() { return codeList_; }
  const KyrCodeList& GetCodeList() const { return codeList_; }
  /// Whether an OR was ever compiled.
  bool HasOr() const { return hasOr_; }

 private:
  void Execute_COMPARE(const KyrSqlParseNode& node);
  void Execute_LIKE(const KyrSqlParseNode& node);
  void Execute_ISNULL(const KyrSqlParseNode& node);
  KyrOperand* Execute_Operand(const KyrSqlParseNode& node);
  /// A string literal compared with a numeric or date column becomes a number, or is refused.
  void CheckLiteral(const KyrOperand& left, KyrOperandConst& literal);
  KyrOperand* Append(std::unique_ptr<KyrOperand> operand);
  void Append(std::unique_ptr<KyrOperator> op);
  bool Failed() const;
  void SetNotConvertible();

  KyrCodeList codeList_;
  KyrStatus& status_;
  ODbRef<KyrColumns> columns_;
  ODbRef<KyrColumns> parameterColumns_;
  String parameterTexts_;
  KyrSQLAnalyzer* analyzer_;
  bool hasOr_ = false;
};

}  // namespace kyr
