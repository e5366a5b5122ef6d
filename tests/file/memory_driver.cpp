/*
 * Implements a file driver whose tables live in a process-wide map instead of on disk, so that
 * tests can look at the records directly. Opening a table finds its entry in the map and keeps a
 * pointer to it; seeks, fetches and changes then work on that entry's vector, where a row position
 * is the vector index plus one. If the entry asks for it, the first column is linked to an index
 * that computes its rows from the records for each walk. Settings in the entry make reads or index
 * walks fail at a chosen row.
 */
#include "file/memory_driver.h"

#include <algorithm>

#include "kyr/engine/columns.h"
#include "kyr/engine/status.h"
#include "kyr/file/file_column.h"
#include "kyr/file/file_connection.h"
#include "kyr/file/file_index.h"
#include "kyr/file/file_table.h"
#include "kyr/file/operators.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

// A value that is not a double, NULL included, counts as 0, so callers that must tell NULL from 0
// check for a value first.
double Number(const XaqAny& value) {
  return value.getTypeClass() == TypeClass::Double ? value.getDouble() : 0;
}

class MemoryFileTable;

// Holds no keys of its own. Each iterator reads the records afresh, so the calls that would
// maintain an index just report success and changes show up in the next walk.
class MemoryIndex final : public KyrFILEIndex {
 public:
  MemoryIndex(MemoryFileTable& table, MemoryTable& store);
  bool Insert(KyrRowPosition, const ODbVariant&) override { return true; }
  bool Update(KyrRowPosition, const ODbVariant&, const ODbVariant&) override { return true; }
  bool Delete(KyrRowPosition, const ODbVariant&) override { return true; }
  bool Find(KyrRowPosition, const ODbVariant&) override { return true; }
  bool Lock(bool) override { return true; }
  void UnLock() override {}
  std::unique_ptr<KyrTermIterator> CreateIterator(const KyrBoolOperator* op,
                                                  const KyrOperand* operand) const override;

 protected:
  bool CreateImpl() override { return false; }
  bool DropImpl() override { return false; }
  bool OpenImpl() override { return true; }

 private:
  MemoryTable& store_;
};

/// Walks the records whose first value satisfies the term, in key order.
class MemoryIterator final : public KyrFILEIndexIterator {
 public:
  MemoryIterator(MemoryIndex& index, MemoryTable& store, const KyrBoolOperator* op,
                 const KyrOperand* operand)
      : KyrFILEIndexIterator(index, op, operand), failsAfter_(store.indexFailsAfter) {
    const auto* compare = dynamic_cast<const KyrOp_COMPARE*>(op);
    // No operator means a walk over every key. Otherwise only equality with an operand is
    // answered; for other terms the status is set to an error, no rows are collected and the walk
    // is not counted.
    if (op && (!compare || compare->GetCode() != KyrOperatorCode::Equal || !operand)) {
      Status().Set(KyrStatusCode::Error);  // the term is evaluated row by row
      return;
    }
    ++store.indexWalks;
    const ODbVariant* value = operand ? operand->Value() : nullptr;
    for (std::size_t i = 0; i < store.records.size(); ++i) {
      const MemoryRecord& record = store.records[i];
      if (record.deleted) continue;
      // NULL on either side matches nothing. Without the check for a value, a record with a NULL
      // key would read as 0 and match a search for 0.
      if (op && (!value || value->isNull() || !record.values[0].hasValue() ||
                 Number(record.values[0]) != value->toDouble()))
        continue;
      rows_.push_back(static_cast<KyrRowPosition>(i + 1));
    }
    // Equal keys stay in record order: keys 7, 3, 7 give the positions 2, 1, 3. Positions start at
    // 1, hence the step back when indexing.
    std::stable_sort(rows_.begin(), rows_.end(), [&](KyrRowPosition a, KyrRowPosition b) {
      return Number(store.records[a - 1].values[0]) < Number(store.records[b - 1].values[0]);
    });
  }
  std::uint32_t First() override {
    next_ = 0;
    return Next();
  }
  std::uint32_t Next() override {
    // Tested before the end of the rows: with a limit of 2 the third call fails, even if there
    // were only two rows to give.
    if (failsAfter_ != 0 && next_ >= failsAfter_) {
      Status().Set(KyrStatusCode::Error);
      return kEnd;
    }
    return next_ < rows_.size() ? rows_[next_++] : kEnd;
  }

 private:
  std::vector<KyrRowPosition> rows_;
  std::size_t next_ = 0;
  std::uint32_t failsAfter_;
};

// Keeps a pointer into the map of tables from FileOpen to FileClose. Adding other tables does not
// move an entry of a std::map, but the entry itself must not be erased while a table is open on
// it.
class MemoryFileTable final : public KyrFILETable {
 public:
  using KyrFILETable::KyrFILETable;
  // Closes here because a base destructor can no longer reach this class's FileClose.
  ~MemoryFileTable() override { FileClose(); }

  bool SeekRow(KyrFileCursorPosition position, std::int64_t offset,
               KyrRowPosition& rowPosition) override {
    const std::int64_t count = static_cast<std::int64_t>(store_->records.size());
    std::int64_t target = rowPosition;
    switch (position) {
      case KyrFileCursorPosition::Next:
        target = rowPosition + 1;
        break;
      case KyrFileCursorPosition::Prior:
        // Widened before subtracting, so that a step back from position 0 gives -1 and is caught
        // below instead of wrapping around.
        target = std::int64_t{rowPosition} - 1;
        break;
      case KyrFileCursorPosition::First:
        target = 1;
        break;
      case KyrFileCursorPosition::Last:
        target = count;
        break;
      case KyrFileCursorPosition::Relative:
        target = rowPosition + offset;
        break;
      case KyrFileCursorPosition::Absolute:
      case KyrFileCursorPosition::Bookmark:
        target = offset;
        break;
    }
    // Parks the position just outside the rows, so the opposite step comes back in: with three
    // records, Next from 3 leaves 4, and Prior from there finds 3 again.
    if (target < 1 || target > count) {
      rowPosition = target < 1 ? 0 : static_cast<KyrRowPosition>(count + 1);
      Status().Set(KyrStatusCode::NoData);
      return false;
    }
    // Comes after the range check, so running off the end still reports no data. With failFrom at
    // 3, rows 1 and 2 are read and a seek to row 3 fails, leaving the caller's position as it was.
    if (store_->failFrom != 0 && target >= store_->failFrom) {
      Status().SetError(static_cast<std::uint32_t>(IoError::ReadFault), KyrFileType::Table,
                        GetName());
      return false;
    }
    rowPosition = static_cast<KyrRowPosition>(target);
    // FetchRow, UpdateRow and DeleteRow work on this position, so a successful seek or insert has
    // to come before them.
    SetCurrentRowPosition(rowPosition);
    return true;
  }

  bool FetchRow(ODbRow& row, const KyrColumns&, bool withValues) override {
    SetRowPositionValue(row, GetCurrentRowPosition());
    const MemoryRecord& record = Current();
    // Seeks do not skip deleted records; the state tells the caller, and it is set even when no
    // values are wanted.
    row.setState(record.deleted ? RowState::Deleted : RowState::Present);
    if (!withValues) return true;
    // Slot i of the row belongs to value i - 1 of the record, since slot 0 is not a column. Slots
    // without a field are passed over.
    for (std::size_t i = 1; i < row.size() && i <= record.values.size(); ++i)
      if (row[i]) AssignValue(*row[i], record.values[i - 1]);
    return true;
  }

  bool InsertRow(const ODbRef<ODbRow>& row, bool) override {
    MemoryRecord record;
    // Gives the record one value per column up front. Fields the row did not modify keep an empty
    // value, which reads as NULL.
    record.values.resize(store_->columns.size());
    for (std::size_t i = 1; i < row->size() && i <= record.values.size(); ++i)
      if ((*row)[i] && (*row)[i]->isModified()) record.values[i - 1] = (*row)[i]->getValue();
    store_->records.push_back(record);
    SetCurrentRowPosition(static_cast<KyrRowPosition>(store_->records.size()));
    SetRowPositionValue(*row, GetCurrentRowPosition());
    return true;
  }

  bool UpdateRow(const ODbRef<ODbRow>& values, const ODbRow*) override {
    MemoryRecord& record = Current();
    for (std::size_t i = 1; i < values->size() && i <= record.values.size(); ++i)
      if ((*values)[i] && (*values)[i]->isModified())
        record.values[i - 1] = (*values)[i]->getValue();
    return true;
  }

  bool DeleteRow() override {
    // Only marks the record. Erasing it would shift all later records and with them their row
    // positions.
    Current().deleted = true;
    return true;
  }

  // Deleted records are counted too, as they still take up positions.
  std::int32_t GetRowCount() override { return static_cast<std::int32_t>(store_->records.size()); }

  bool DescribeColumns() override {
    KyrColumns* columns = GetStoredColumns();
    // Slot 0 is there from the start, so a count above 1 means the columns were described before
    // and must not be appended again.
    if (columns->Count() > 1) return true;
    for (const auto& [name, type] : store_->columns) {
      const bool text = type == KyrDatabaseType::VarChar;
      ODbRef<KyrColumn> column = new KyrFILEColumn(
          name, type, text ? 40 : 0, 0,
          ColumnFlags{ColumnFlag::Nullable, ColumnFlag::Writable, ColumnFlag::Searchable}, 0);
      // Set before appending, while the count still equals the slot the column will get: 1 for the
      // first column.
      column->position = columns->Count();
      columns->Append(column);
    }
    return true;
  }

  void ExtDescribeColumns() override {}

  bool FileOpen(bool readOnly) override {
    // Looks the name up with find, because the subscript operator would create a missing table.
    auto found = MemoryTables().find(GetName());
    if (found == MemoryTables().end()) {
      Status().SetError(static_cast<std::uint32_t>(IoError::NotFound), KyrFileType::Table,
                        GetName());
      return false;
    }
    // Only opening for writing is refused; a read-only open of the same table goes through.
    if (!readOnly && found->second.readOnly) {
      Status().SetError(static_cast<std::uint32_t>(IoError::AccessDenied), KyrFileType::Table,
                        GetName());
      return false;
    }
    store_ = &found->second;
    return true;
  }

  void FileClose() override {
    // The index links go before the columns, while the table still stands.
    if (KyrColumns* columns = GetStoredColumns())
      for (const ODbRef<KyrColumn>& column : *columns)
        if (auto* file = dynamic_cast<KyrFILEColumn*>(column.get())) file->SetIndex(nullptr);
    store_ = nullptr;
  }

  bool IsFileOpen() const override { return store_ != nullptr; }

 protected:
  bool OpenImpl() override {
    // The base class opens first, as the index needs both the table's entry and the described
    // columns.
    if (!KyrFILETable::OpenImpl()) return false;
    if (store_ && store_->indexed)
      if (auto* first = dynamic_cast<KyrFILEColumn*>(GetStoredColumns()->at(1)))
        first->SetIndex(new MemoryIndex(*this, *store_));
    SetPrivileges(IsOpenedReadOnly() ? TablePrivileges(TablePrivilege::Select)
                                     : TablePrivileges::FromBits(0xF6));
    return Status().IsSuccess();
  }
  bool CreateImpl() override { return false; }
  bool AlterImpl() override { return false; }

 private:
  // Needs an open table and a current position between 1 and the number of records.
  MemoryRecord& Current() { return store_->records[GetCurrentRowPosition() - 1]; }

  MemoryTable* store_ = nullptr;
};

// Defined after the table class, because passing the table to the base constructor requires its
// complete type.
MemoryIndex::MemoryIndex(MemoryFileTable& table, MemoryTable& store)
    : KyrFILEIndex(&table), store_(store) {
  // The table does not list it: the column's link is its only owner.
  SetKeepInParent(false);
}

std::unique_ptr<KyrTermIterator> MemoryIndex::CreateIterator(const KyrBoolOperator* op,
                                                             const KyrOperand* operand) const {
  return std::make_unique<MemoryIterator>(const_cast<MemoryIndex&>(*this), store_, op, operand);
}

class MemoryConnection final : public KyrFILEConnection {
 public:
  MemoryConnection(KyrEnvironment* environment, const String& connect)
      : KyrFILEConnection(environment, connect, "mem") {}

 protected:
  KyrTable* CreateTableImpl() override { return new MemoryFileTable(this); }
  void FillTypeList(KyrTypeInfoList&) override {}
};

KyrConnection* MakeMemory(KyrEnvironment* environment, const String& connect) {
  return new MemoryConnection(environment, connect);
}

}  // namespace

void MemoryTable::Add(double id, const char* text) {
  MemoryRecord record;
  XaqAny number;
  number.setDouble(id);
  XaqAny string;
  // A null text leaves the value empty, which is how a record holds NULL.
  if (text) string.setString(StringToOUString(text, TextEncoding::System));
  record.values = {number, string};
  records.push_back(record);
}

std::vector<std::string> MemoryTable::Texts() const {
  std::vector<std::string> texts;
  for (const MemoryRecord& record : records) {
    if (record.deleted) continue;
    const XaqAny& text = record.values[1];
    // The number is cut to an integer, so 2.5 prints as 2, and a NULL in the first column prints
    // as 0.
    texts.push_back(std::to_string(static_cast<int>(Number(record.values[0]))) + ":" +
                    (text.hasValue() ? OUStringToString(text.getString(), TextEncoding::System)
                                     : std::string("NULL")));
  }
  return texts;
}

std::map<std::string, MemoryTable>& MemoryTables() {
  // One map for the whole process: tables put in by one test remain until some code removes them.
  static std::map<std::string, MemoryTable> tables;
  return tables;
}

void AddMemoryDriver(KyrEnvironment& environment) {
  environment.AddDriver(
      {"MEMFILE", MakeMemory, nullptr, nullptr, KyrFILEConnection::ServerNames, nullptr});
}

}  // namespace kyr::test
