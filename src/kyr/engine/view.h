#pragma once

#include "kyr/engine/table.h"

namespace kyr {

/// A view of the data source. An existing view wraps the driver table that the connection
/// opened for it and shows that table's names, columns and privileges (without alter and
/// references); a new one is named by `KyrConnection::CreateView` and defined with SQL by
/// `Update(statement, ...)`. Drivers supply no view class.
///
/// A view cannot be altered, renamed or indexed: those operations fail with "S1010". `Drop`
/// issues DROP VIEW.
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

  /// False, leaving the status alone: a view changes only through its defining statement.
  bool Update() override;
  /// Creates a new view in the data source as "CREATE VIEW name AS statement" and wraps a
  /// driver table on it. The flag has no effect. When the view cannot be read back it is
  /// dropped again and closed. Refused with "S1010" unless the view is new.
  virtual bool Update(const String& statement, bool flag);
  /// Wraps a driver table on a view that exists in the data source, without listing it or
  /// reading it again. A view that cannot be read is left in the data source.
  bool UpdateStorage();

 protected:
  /// Shares the wrapped table's columns and privileges again; false once the view is closed.
  bool DoRefresh() override;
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
  /// Takes the wrapped table's column lists and privileges.
  void ShareWrappedTable();
  /// Opens a driver table on the view and wraps it; false, with the driver table's status and
  /// without one, when it cannot be opened.
  bool WrapDriverTable();
  /// The name as statements give it: each part quoted, catalog and schema only where table
  /// definitions take them.
  String QualifiedViewName();

  KyrTable* wrapped_ = nullptr;
};

}  // namespace kyr
