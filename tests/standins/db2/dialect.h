#pragma once

#include "cli/core.h"

namespace standin::db2 {

/// DB2 as the private PostgreSQL server plays it.
///
/// Names: DB2 folds ordinary identifiers to upper case where PostgreSQL folds them to lower
/// case, so every name crosses with its ASCII letters in the other case: the DB2 table PEOPLE
/// is "people" on the server, the DB2 table "people" is "PEOPLE" there. A user's default schema
/// is its name (POSTGRES without a user), made on first use.
///
/// Statements: BLOB(n), LONG VARCHAR and DOUBLE become the server's types, a NOT NULL DEFAULT
/// without a value takes the type's default (0, '', the current date or time), and a qualified
/// index name is made in its table's schema. A failed statement undoes only itself.
///
/// Catalog: the catalog functions of the ODBC 2 call set (the owner of a table holds CONTROL on
/// it), and the view SYSCAT.REFERENCES (with a
/// column more than the oldest servers have, ENFORCED, before OWNER), whose schema names are
/// blank-padded to 8 characters, whose column lists are names padded to 20, and whose rules
/// are letters (C cascade, N set null, R restrict, A no action).
class Dialect : public standin::Dialect {
 public:
  /// Whether SQLPrimaryKeys reports keys without their names (PK_NAME NULL), as a server may
  /// for a key that has none.
  static void SetUnnamedKeys(bool on);

  std::string Translate(const std::string& sql, std::string& error) const override;
  ColumnInfo Describe(const Field& field) const override;
  std::string ColumnName(const std::string& serverName) const override;
  std::optional<InfoValue> Info(std::uint16_t id, const ConnectionHandle& c) const override;
  bool HasFunction(std::uint16_t id) const override;
  std::vector<std::pair<std::string, std::string>> DataSources() const override;
  bool Connect(ConnectionHandle& connection, const std::string& dsn,
               const std::string& user) const override;
  bool Catalog(const std::string& function,
               const std::vector<std::optional<std::string>>& arguments,
               const ConnectionHandle& connection, std::string& sql,
               std::vector<Value>& parameters) const override;
};

/// What the DB2 client itself asks of its callers, beyond the names and catalog that other
/// stand-ins share: data at execution is bound with its length in bytes, and a value declared
/// as LONG VARCHAR FOR BIT DATA (SQL_LONGVARBINARY) holds at most 32700 bytes (a BLOB is
/// declared as -98).
class ClientDialect final : public Dialect {
 public:
  bool Accepts(const Binding& binding, const Value& value, Diagnostic& refusal) const override;
  bool NeedsLongDataLength() const override { return true; }
};

}  // namespace standin::db2
