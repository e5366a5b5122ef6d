#pragma once

#include "kyr/engine/table.h"

namespace kyr {

/// A view of the data source. An existing view wraps the driver table that the connection
/// opened for it and shows that table's names, columns and privileges (without alter and
/// references); a new one is defined with SQL. Drivers supply no view class.
class KyrView : public KyrTable {
  KYR_DECLARE_TYPE(KyrTable)

 public:
  explicit KyrView(KyrConnection* connection);
  /// Detaches and releases the wrapped table.
  ~KyrView() override;

  /// Wraps a driver table, holding a reference to it: takes its names, shares its column
  /// lists and its privileges (without alter and references), and counts as open.
  void SetWrappedTable(KyrTable* table);
  KyrTable* GetWrappedTable() const { return wrapped_; }

 protected:
  /// Nothing to create: a view exists only in memory until it is defined with SQL.
  bool CreateImpl() override { return true; }
  /// A view cannot be altered, renamed or opened itself: the sequence error.
  bool AlterImpl() override;
  bool RenameImpl(const String& name) override;
  bool OpenImpl() override;
  /// Issues DROP VIEW.
  bool DropImpl() override;
  /// Releases the wrapped table.
  void CloseImpl() override;
  /// A view has no indexes: the sequence error.
  KyrIndex* CreateIndexImpl() override;
  void FillIndexNames(std::vector<String>&) override {}

 private:
  void ReleaseWrappedTable();
  /// The name as statements give it: each part quoted, catalog and schema only where table
  /// definitions take them.
  String QualifiedViewName();

  KyrTable* wrapped_ = nullptr;
};

}  // namespace kyr
