/*
 * Ties an index to its table, and an iterator to its term and, through a counted reference, its
 * index.
 */
#include "kyr/file/file_index.h"

namespace kyr {

KyrFILEIndex::KyrFILEIndex(KyrFILETable* table) : KyrIndex(table) {}

KyrFILEIndex::~KyrFILEIndex() = default;

KyrFILEIndexIterator::KyrFILEIndexIterator(KyrFILEIndex& index, const KyrBoolOperator* op,
                                           const KyrOperand* operand)
    : op_(op), operand_(operand), index_(&index) {}

}  // namespace kyr
