#pragma once

#include <cstdint>
#include <memory>

#include "kyr/file/dbase/ndx_file.h"
#include "kyr/file/file_index.h"

namespace kyr {

class KyrDBFTable;

/// An index of the dBase driver: one NDX file over one column of a dBase table, listed in the
/// table's index list file. It holds a key for every live record. Character keys hold the
/// field's text, numeric keys (every other type) the number, a date its day number; a numeric
/// NULL is stored as 0, and the record tells the two apart wherever it matters: conditions,
/// ORDER BY and the unique check. A unique index admits each value, NULL included, once.
///
/// Columns of memos, and text columns longer than 128 bytes, cannot be indexed (13, "01000",
/// 10056). A file that cannot be right leaves the index unusable: the table then refuses row
/// changes, and conditions are answered without it.
class KyrNDXIndex : public KyrFILEIndex {
 public:
  explicit KyrNDXIndex(KyrDBFTable* table);
  ~KyrNDXIndex() override;

  using KyrFILEIndex::Update;

  bool Insert(KyrRowPosition record, const ODbVariant& key) override;
  bool Update(KyrRowPosition record, const ODbVariant& oldKey, const ODbVariant& newKey) override;
  bool Delete(KyrRowPosition record, const ODbVariant& key) override;
  /// With record 0: whether any record holds the key.
  bool Find(KyrRowPosition record, const ODbVariant& key) override;
  /// Opens the file for the table: shared for reading, or for writing with others reading.
  bool Lock(bool readOnly) override;
  void UnLock() override;
  /// A walk over the records whose key satisfies the term, or, without a term, over every
  /// record in key order (NULL first). Null on a connection that shows deleted rows, which
  /// the index does not hold.
  std::unique_ptr<KyrTermIterator> CreateIterator(const KyrBoolOperator* op,
                                                  const KyrOperand* operand) const override;
  void Close() override;

  /// Whether a record other than `except` holds the value; NULL counts as a value of its own.
  bool IsValueTaken(const ODbVariant& value, KyrRowPosition except);
  /// Whether the file is open and sound, and writable when the table is.
  bool IsUsable() const;
  /// Takes the index for out of step with its table, which a change that could not be put
  /// back left it: it refuses every change until it is opened again, and its status says to
  /// build it again.
  void SetOutOfStep();
  /// Whether a change from `oldKey` (null for an insertion) to `newKey` (null for a deletion)
  /// can be made: the pages on the way can be read and the old key is there. Leaves the
  /// index's status when not.
  bool CanChange(KyrRowPosition record, const ODbVariant* oldKey, const ODbVariant* newKey);
  /// Builds the file anew from the table's records, with the header it has, for the key column
  /// `column` of the table; the index keeps its file and key column when that fails.
  bool Rebuild(const KyrColumn& column);
  /// Enters the index in the table's index list file.
  bool CreateINFEntry();
  /// Takes the index out of the table's index list file; its file stays.
  void RemoveINFEntry();

  KyrNDXFile& File() { return file_; }
  KyrDBFTable* Table() const;
  /// The position of the key column among the table's stored columns; 0 when it has none.
  std::uint16_t KeyPosition() const;
  /// The key of a value as the file holds it.
  KyrNDXKey MakeKey(KyrRowPosition record, const ODbVariant& value) const;

 protected:
  bool OpenImpl() override;
  bool CreateImpl() override;
  bool DropImpl() override;
  bool DoRefresh() override;

 private:
  DirEntry FileEntry() const;
  /// Builds the file from the table's records; with the header of a file `rebuilt` in place,
  /// else with one made for the column, the file going again when the build fails.
  bool Build(const KyrColumn& column, const NdxHeader* rebuilt = nullptr);
  bool Finish(NdxResult result);
  /// The error of the index file's stream as this index's status, which is never success; the
  /// stream's error is cleared after.
  void SetFileError();
  void SetBadData();

  KyrNDXFile file_;
  bool damaged_ = false;
};

}  // namespace kyr
