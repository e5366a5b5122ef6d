#include "kyr/file/file_operand_attr.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrFILEOperandAttr)

std::unique_ptr<KyrEvaluateSet> KyrFILEOperandAttr::PreProcess(const KyrBoolOperator* op,
                                                               const KyrOperand* operand) {
  if (!index_) return nullptr;
  const std::unique_ptr<KyrTermIterator> iterator = index_->CreateIterator(op, operand);
  if (!iterator || !iterator->IsUsable()) return nullptr;
  auto set = std::make_unique<KyrEvaluateSet>();
  for (std::uint32_t row = iterator->First(); row != KyrTermIterator::kEnd; row = iterator->Next())
    set->Insert(row);
  // A walk that broke off answered only part of the term: the rows answer it instead.
  if (!iterator->IsUsable()) return nullptr;
  return set;
}

}  // namespace kyr
