#include "kyr/file/dbase/ndx_iterator.h"

#include "kyr/file/dbase/ndx_index.h"
#include "kyr/file/dbase/ndx_key.h"
#include "kyr/file/dbase/table.h"
#include "kyr/file/operators.h"
#include "kyr/platform/component/exception.h"

namespace kyr {

KyrNDXIterator::KyrNDXIterator(KyrNDXIndex& index, const KyrBoolOperator* op,
                               const KyrOperand* operand)
    : KyrFILEIndexIterator(index, op, operand), ndx_(index) {
  if (!ndx_.File().IsOpen()) {
    opened_ = ndx_.Lock(true);
    if (!opened_) Status().Set(KyrStatusCode::Error);
  }
}

KyrNDXIterator::~KyrNDXIterator() {
  if (opened_) ndx_.UnLock();
}

std::uint32_t KyrNDXIterator::First() {
  records_.clear();
  next_ = 0;
  if (!IsUsable() || !Collect()) {
    records_.clear();
    Status().Set(KyrStatusCode::Error);
    // The rows answer the term instead; a failed read must not stay for the index's next change.
    ndx_.File().Stream().ResetError();
  }
  return Next();
}

std::uint32_t KyrNDXIterator::Next() { return next_ < records_.size() ? records_[next_++] : kEnd; }

bool KyrNDXIterator::Collect() {
  KyrDBFTable* table = ndx_.Table();
  KyrNDXFile& file = ndx_.File();
  const std::uint16_t position = ndx_.KeyPosition();
  if (!table || position == 0) return false;
  // A file that we only read may have been changed by its writer since we cached its pages.
  if (!file.Stream().IsWritable() && file.Discard() != NdxResult::Ok) return false;
  const bool numeric = file.Header().keyType == NdxKeyType::Numeric;
  const KyrBoolOperator* op = GetOperator();
  const KyrOperand* operand = GetOperand();
  const auto* compare = dynamic_cast<const KyrOp_COMPARE*>(op);

  // Numeric terms that bound the keys from below start at the bound and end past it.
  KyrNDXKey bound;
  bool bounded = false;
  KyrOperatorCode code = compare ? compare->GetCode() : KyrOperatorCode::Like;
  // A text operand makes the operator compare texts, whose order is not the keys'.
  if (numeric && compare && operand && !KyrNDXKey::IsText(operand->GetOperandType()) &&
      operand->Value() && !operand->Value()->isNull()) {
    try {
      bound = file.NumberKey(operand->Value()->toDouble(), 0);
      bounded = true;
    } catch (const Exception&) {
    }
  }
  KyrNDXFile::Position at;
  NdxResult result = NdxResult::Ok;
  const bool fromBound =
      bounded && (code == KyrOperatorCode::Equal || code == KyrOperatorCode::Greater ||
                  code == KyrOperatorCode::GreaterEqual);
  result = fromBound ? file.LowerBound(bound, at) : file.First(at);
  std::vector<std::uint32_t> nulls;
  const KyrNDXKey nullKey(KyrDatabaseType::Double);
  for (; result == NdxResult::Ok && at.IsValid(); result = file.Next(at)) {
    const KyrNDXKey& key = at.Key();
    if (bounded) {
      StringCompare order = key.CompareValue(bound);
      if (code == KyrOperatorCode::Equal && order == StringCompare::Greater) break;
      if ((code == KyrOperatorCode::Less || code == KyrOperatorCode::LessEqual) &&
          order == StringCompare::Greater)
        break;
    }
    // A numeric 0 may be a NULL that the file stores as 0.
    const bool isNull =
        numeric ? key.GetNumber() == 0 && table->IsNullAt(key.GetRecord(), position) : key.IsNull();
    if (!op) {
      (isNull ? nulls : records_).push_back(key.GetRecord());
      continue;
    }
    const KyrOperand* judged = isNull && numeric ? &nullKey : &key;
    try {
      if (op->Operate(judged, operand)) records_.push_back(key.GetRecord());
    } catch (const CannotConvertException&) {
      // The index cannot answer such a term; the rows judge it, and say why they cannot.
      return false;
    }
  }
  if (!op) records_.insert(records_.begin(), nulls.begin(), nulls.end());
  return result == NdxResult::Ok;
}

}  // namespace kyr
