#include "kyr/file/sql_analyzer.h"

#include <algorithm>

#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/file/operators.h"

namespace kyr {
namespace {

template <class T>
T* As(const std::unique_ptr<KyrCode>& code) {
  return code && code->IsA(T::StaticType()) ? static_cast<T*>(code.get()) : nullptr;
}

}  // namespace

KyrSQLAnalyzer::KyrSQLAnalyzer(KyrStatus& status) : compiler_(this, status), status_(status) {}

std::unique_ptr<KyrOperandAttr> KyrSQLAnalyzer::CreateOperandAttr(const KyrColumn* column) {
  return std::make_unique<KyrOperandAttr>(column);
}

void KyrSQLAnalyzer::BindParameterRow(const ODbRef<ODbRow>& row) {
  for (const std::unique_ptr<KyrCode>& code : compiler_.GetCodeList())
    if (KyrOperandParam* parameter = As<KyrOperandParam>(code)) parameter->BindValue(row);
}

std::unique_ptr<KyrEvaluateSet> KyrSQLAnalyzer::PreFilter(std::size_t position) {
  const KyrCodeList& list = compiler_.GetCodeList();
  KyrOperandAttr& column = *As<KyrOperandAttr>(list[position]);
  if (compiler_.HasOr() || !column.IsIndexed()) return nullptr;
  const std::unique_ptr<KyrCode> none;
  const std::unique_ptr<KyrCode>& next = position + 1 < list.size() ? list[position + 1] : none;
  const std::unique_ptr<KyrCode>& after = position + 2 < list.size() ? list[position + 2] : none;
  // Only a column's own term goes to its index: "column IS [NOT] NULL", or the column, then a
  // constant or parameter, then the operator. A column on the right of a term, or compared with
  // another column, has no value the index could be asked with.
  if (As<KyrOp_ISNULL>(next)) return column.PreProcess(As<KyrBoolOperator>(next), nullptr);
  const bool value = As<KyrOperandConst>(next) || As<KyrOperandParam>(next);
  const bool term = As<KyrOp_COMPARE>(after) || As<KyrOp_LIKE>(after);
  if (!value || !term) return nullptr;
  return column.PreProcess(As<KyrBoolOperator>(after), As<KyrOperand>(next));
}

std::unique_ptr<KyrFILESet> KyrSQLAnalyzer::BindResultRow(const ODbRef<ODbRow>& row) {
  const KyrCodeList& list = compiler_.GetCodeList();
  std::vector<std::unique_ptr<KyrEvaluateSet>> answers;
  for (std::size_t i = 0; i < list.size(); ++i) {
    KyrOperandAttr* column = As<KyrOperandAttr>(list[i]);
    if (!column) continue;
    if (std::unique_ptr<KyrEvaluateSet> answer = PreFilter(i)) {
      // The index has answered the term: unbound, it is TRUE for every row.
      column->Unbind();
      answers.push_back(std::move(answer));
    } else {
      column->BindValue(row);
    }
  }
  if (answers.empty()) return nullptr;
  // Walk the smallest answer and keep what every other one holds.
  std::sort(answers.begin(), answers.end(),
            [](const auto& a, const auto& b) { return a->Count() < b->Count(); });
  auto set = std::make_unique<KyrFILESet>();
  set->Reserve(answers.front()->Count());
  for (const std::uint32_t position : answers.front()->Positions()) {
    const bool everywhere = std::all_of(answers.begin() + 1, answers.end(), [&](const auto& other) {
      return other->Contains(position);
    });
    if (everywhere) set->Append(position);
  }
  return set;
}

void KyrSQLAnalyzer::DescribeParam(KyrColumns& parameterColumns) {
  // A dry walk of the program's shape: which operand lies under which operator. No value is
  // read, so no row and no index is needed.
  std::vector<KyrOperand*> stack;
  for (const std::unique_ptr<KyrCode>& code : compiler_.GetCodeList()) {
    if (KyrOperand* operand = As<KyrOperand>(code)) {
      stack.push_back(operand);
      continue;
    }
    const KyrOperator& op = *static_cast<const KyrOperator*>(code.get());
    const std::size_t taken = std::min<std::size_t>(op.RequestedOperands(), stack.size());
    if (taken == 2 && stack.back() && stack.back()->IsA(KyrOperandParam::StaticType()) &&
        stack[stack.size() - 2] && stack[stack.size() - 2]->IsA(KyrOperandAttr::StaticType())) {
      auto* parameter = static_cast<KyrOperandParam*>(stack.back());
      const auto* column = static_cast<const KyrOperandAttr*>(stack[stack.size() - 2]);
      parameter->Describe(*column->GetColumn(), parameterColumns);
    }
    stack.resize(stack.size() - taken);
    stack.push_back(nullptr);  // the operator's result
  }
}

}  // namespace kyr
