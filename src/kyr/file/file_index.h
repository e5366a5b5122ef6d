#pragma once

#include <cstdint>
#include <memory>

#include "kyr/engine/index.h"
#include "kyr/engine/status.h"
#include "kyr/file/file_operand_attr.h"
#include "kyr/file/file_table.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

class KyrFILEIndexIterator;

/// An index over one column of a file table, kept in step with the table's rows by its driver.
/// Record numbers are the table's row positions. Through `KyrTermIndex::CreateIterator` it
/// answers the condition terms on its column for the pre-filter, and with no term it walks
/// every key in index order for ORDER BY.
class KyrFILEIndex : public KyrIndex, public KyrTermIndex {
 public:
  explicit KyrFILEIndex(KyrFILETable* table);
  ~KyrFILEIndex() override;

  using KyrIndex::Update;

  /// Enters the key of a new record.
  virtual bool Insert(KyrRowPosition record, const ODbVariant& key) = 0;
  /// Moves a record from its old key to its new one.
  virtual bool Update(KyrRowPosition record, const ODbVariant& oldKey,
                      const ODbVariant& newKey) = 0;
  /// Takes out the key of a record.
  virtual bool Delete(KyrRowPosition record, const ODbVariant& key) = 0;
  /// Whether the index holds the record under the key.
  virtual bool Find(KyrRowPosition record, const ODbVariant& key) = 0;
  /// Takes the index file for reading or for writing; `UnLock` gives it back.
  virtual bool Lock(bool readOnly) = 0;
  virtual void UnLock() = 0;
};

/// The walk over the records that an index yields for one term, in index order. Made by
/// `KyrFILEIndex::CreateIterator`; its caller owns it. It is usable when its status is 10 or 11
/// after construction; a walk that fails part way sets another status and ends, and its rows are
/// then not used. With neither operator nor operand it yields every record.
class KyrFILEIndexIterator : public KyrTermIterator {
 public:
  /// Holds a reference to the index while it lives.
  KyrFILEIndexIterator(KyrFILEIndex& index, const KyrBoolOperator* op, const KyrOperand* operand);

  bool IsUsable() const override { return status_.IsSuccess(); }

  KyrStatus& Status() { return status_; }
  KyrFILEIndex& GetIndex() const { return *index_; }
  /// The operator of the term; null for a walk over every key.
  const KyrBoolOperator* GetOperator() const { return op_; }
  /// The value the term compares with; null for IS [NOT] NULL and for a walk over every key.
  const KyrOperand* GetOperand() const { return operand_; }

 private:
  const KyrBoolOperator* op_;
  const KyrOperand* operand_;
  QwRef<KyrFILEIndex> index_;
  KyrStatus status_;
};

}  // namespace kyr
