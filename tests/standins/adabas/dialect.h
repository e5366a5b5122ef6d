#pragma once

#include "db2/dialect.h"

namespace standin::adabas {

/// Adabas D as the private PostgreSQL server plays it, on the names and catalog functions of
/// the DB2 stand-in (ordinary names cross to the server with their letters in the other case).
///
/// Kernel: when KYR_STANDIN_KERNEL names a folder, a database DB can be connected only while
/// the file DB.state there holds "WARM" (the stand-in tools write it); otherwise the connect
/// fails with native error -709. A file DB.busy makes the next connect fail once with -813 and
/// "08001". The DSN is "host:DB" or ":DB".
///
/// Users: a user's first connect makes it with the password given; every later connect must
/// give the same password, or fails with native error -4008 and "28000".
///
/// Statements: Adabas D's ALTER TABLE ... COLUMN, ... FOREIGN KEY, DROP FOREIGN KEY, DROP
/// PRIMARY KEY, RENAME TABLE, the types LONG, LONG BYTE, CHAR(n) BYTE and FIXED, and the
/// defaults STAMP (8 fresh bytes per row) and TIMESTAMP become the server's forms.
///
/// Result names: cut to their first 18 bytes, as the client reports them. A result column of a
/// table answers SQLColAttribute with its table's name (field 23), updatable (10) for a column
/// of a table but not of a view, auto unique value (11) for a serial or identity column, money
/// (9) for the server's money type (described as FIXED(19,2); its values cannot be read) and
/// searchable (13) 3, or 0 for LONG columns; an expression is read-only and of no table. A
/// stamped column is described as CHAR(8) BYTE (-2), as SQLColumns reports it.
///
/// Catalog: the views DOMAIN.COLUMNS (OWNER, TABLENAME, COLUMNNAME, "DEFAULT") and
/// DOMAIN.SHOW_FOREIGN_KEY, and in each user's schema SERVERDBSTATISTICS (SERVERDBSIZE,
/// UNUSEDPAGES) and DATADEVSPACES (DEVSPACENAME), which read the user's tables ADA_DBSTATE and
/// ADA_DEVSPACES (made with one row: 10000 pages, 9000 unused, and devspace DISKD0001).
/// The password of the connect in progress: `SQLConnect` sets it for `Dialect::Connect`, whose
/// signature the other stand-ins share.
std::string& ConnectPassword();

class Dialect : public db2::Dialect {
 public:
  std::string Translate(const std::string& sql, std::string& error) const override;
  ColumnInfo Describe(const Field& field) const override;
  void DescribeFurther(const Field& field, ColumnInfo& info, ConnectionHandle& c) const override;
  std::string ColumnName(const std::string& serverName) const override;
  std::optional<InfoValue> Info(std::uint16_t id, const ConnectionHandle& c) const override;
  bool Connect(ConnectionHandle& connection, const std::string& dsn,
               const std::string& user) const override;
  bool Catalog(const std::string& function,
               const std::vector<std::optional<std::string>>& arguments,
               const ConnectionHandle& connection, std::string& sql,
               std::vector<Value>& parameters) const override;
};

}  // namespace standin::adabas
