#include "kyr/file/code.h"

#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/sql/parser.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrCode)
KYR_DEFINE_TYPE(KyrOperand)
KYR_DEFINE_TYPE(KyrOperandRow)
KYR_DEFINE_TYPE(KyrOperandAttr)
KYR_DEFINE_TYPE(KyrOperandParam)
KYR_DEFINE_TYPE(KyrOperandValue)
KYR_DEFINE_TYPE(KyrOperandConst)
KYR_DEFINE_TYPE(KyrOperandResult)

namespace {

using NodeType = KyrSqlParseNode::NodeType;

constexpr std::uint32_t kParameterLength = 255;

bool IsKeyword(const KyrSqlParseNode& node, std::string_view keyword) {
  return node.IsToken() && node.Id() != 0 && node.Id() == KyrSqlParser::StrToTokenID(keyword);
}

/// The name a parameter node gives its parameter: "?" takes its name from the statement's list
/// of parameter names, ":name" and "[name]" carry it.
String ParameterName(const KyrSqlParseNode& node, const String& parameterTexts,
                     std::uint16_t position) {
  if (node.ChildCount() == 0) return {};
  const KyrSqlParseNode& first = *node.Child(0);
  if (first.IsPunctuation("?")) {
    String name = GetToken(parameterTexts, position - 1u, ';');
    return name.empty() ? String("?") : name;
  }
  if ((first.IsPunctuation(":") || first.IsPunctuation("[")) && node.ChildCount() > 1)
    return node.Child(1)->Text();
  return {};
}

}  // namespace

std::unique_ptr<KyrEvaluateSet> KyrOperand::PreProcess(const KyrBoolOperator*, const KyrOperand*) {
  return nullptr;
}

void KyrOperandRow::BindValue(const ODbRef<ODbRow>& row) {
  row_ = row;
  if (!row_ || columnPosition_ >= row_->size()) return;
  ODbRef<ODbVariant>& slot = (*row_)[columnPosition_];
  if (!slot) slot = new ODbVariant();
}

KyrOperandAttr::KyrOperandAttr(const KyrColumn* column)
    : KyrOperandRow(column->type, column->position), column_(column) {}

KyrOperandParam::KyrOperandParam(const KyrSqlParseNode& parameterNode, const String& parameterTexts,
                                 KyrColumns& parameterColumns)
    : KyrOperandRow(KyrDatabaseType::VarChar, parameterColumns.Count()) {
  ODbRef<KyrColumn> column = new KyrColumn(
      ParameterName(parameterNode, parameterTexts, columnPosition_), KyrDatabaseType::VarChar,
      kParameterLength, 0, ColumnFlags(ColumnFlag::Nullable), 0);
  column->position = columnPosition_;
  parameterColumns.Append(column);
}

void KyrOperandParam::Describe(const KyrColumn& column, KyrColumns& parameterColumns) {
  const KyrColumn* old = parameterColumns.at(columnPosition_);
  if (!old) return;
  ODbRef<KyrColumn> described =
      new KyrColumn(old->name, column.type, column.length, column.scale, column.flags, 0);
  described->position = columnPosition_;
  parameterColumns.Replace(columnPosition_, described);
  operandType_ = column.type;
}

KyrOperandConst::KyrOperandConst(const KyrSqlParseNode& node, const wum::OUString& text)
    : KyrOperandValue(KyrDatabaseType::Double) {
  XaqAny value;
  switch (node.Type()) {
    case NodeType::String:
      value.setString(text);
      *value_ = ODbVariant(value);
      operandType_ = KyrDatabaseType::VarChar;
      return;
    case NodeType::Integer:
    case NodeType::Number:
      value.setString(text);
      *value_ = ODbVariant(value);
      try {
        ConvertToDouble();
      } catch (const CannotConvertException&) {
        // The parser hands over numbers only; a number the runtime cannot read counts as 0.
        *value_ = ODbVariant(0.0);
      }
      return;
    default:
      break;
  }
  if (IsKeyword(node, "TRUE") || IsKeyword(node, "FALSE")) {
    *value_ = ODbVariant(IsKeyword(node, "TRUE") ? 1.0 : 0.0);
    operandType_ = KyrDatabaseType::Bit;
  }
}

void KyrOperandConst::ConvertToDouble() {
  const double number = value_->toDouble();
  *value_ = ODbVariant(number);
  operandType_ = KyrDatabaseType::Double;
}

KyrCodeStack::Entry KyrCodeStack::Pop() {
  if (entries_.empty()) return {};
  Entry top = std::move(entries_.back());
  entries_.pop_back();
  return top;
}

}  // namespace kyr
