#pragma once

#include <cstdint>
#include <memory>

#include <jni.h>

#include "kyr/cursor/cursor.h"

namespace kyr {

class JavaResultRow;
class KyrJDBCConnection;
class java_sql_CallableStatement;
class java_sql_Connection;
class java_sql_PreparedStatement;
class java_sql_ResultSet;
class java_sql_ResultSetMetaData;
class java_sql_Statement;

/// The cursor of a JDBC connection: one statement run through java.sql, its result read
/// forwards row by row. The engine's key set makes it movable and editable.
///
/// A query past the database's statement limit runs on a Java connection of the cursor's own,
/// which is closed with the cursor; every other statement runs on the connection's, so that it
/// takes part in the connection's transaction. `Cancel` from another thread cancels a running
/// execution.
///
/// The catalog opens run one question of the database's metadata and make its rows the
/// cursor's result, read-only and forward-only, standing on the first row. A null name places
/// no condition.
class KyrJDBCCursor : public KyrCursor {
  KYR_DECLARE_TYPE(KyrCursor)

 public:
  /// Made by the JDBC connection only. When the cursor cannot have a Java connection its
  /// status holds 13 and it cannot be used.
  KyrJDBCCursor(KyrJDBCConnection* connection, KyrCursorType type, std::uint16_t options);
  ~KyrJDBCCursor() override;

  /// Turns the Java exception that the thread's calls left, or a warning of `connection`, into
  /// status 13. An exception counts only while the status shows success; it is dropped in any
  /// case. A warning counts always and is cleared on the connection once reported.
  static void SetStatus(KyrStatus& status, java_sql_Connection* connection);

  void DescribeResult() override;
  bool IsCapable(KyrCursorCapability capability) const override;

  // Catalog results.

  /// `types` lists table types separated by ';'; only those that the database offers are asked
  /// for (as substrings of its list), and none offered is an error. A list that starts with '%'
  /// is asked for as it stands. False when the database offers none of the types (the status
  /// is then an error without a diagnostic), true otherwise, whether the list opened or not.
  bool OpenTables(const String* catalog, const String* schemaPattern,
                  const String* tableNamePattern, const String& types);
  void OpenColumns(const String* catalog, const String* schemaPattern,
                   const String* tableNamePattern, const String* columnNamePattern);
  void OpenPrimaryKeys(const String* catalog, const String* schema, const String* table);
  void OpenTablePrivileges(const String* catalog, const String* schemaPattern,
                           const String* tableNamePattern);
  /// Asks for unique indexes only when `unique`; never for approximate statistics.
  void OpenIndices(const String* catalog, const String* schema, const String* table, bool unique);
  /// The foreign keys from the foreign table to the primary table; with one of the two tables
  /// null, all those of (or to) the other.
  void OpenForeignKeys(const String* primaryCatalog, const String* primarySchema,
                       const String* primaryTable, const String* foreignCatalog,
                       const String* foreignSchema, const String* foreignTable);
  void OpenProcedures(const String* catalog, const String* schemaPattern,
                      const String* procedureNamePattern);
  void OpenVersionColumns(const String* catalog, const String* schema, const String* table);

 protected:
  void RemovingFromParent() override;
  bool PrepareImpl() override;
  bool OpenImpl(KyrCursorType type, std::uint16_t options) override;
  bool CloseImpl() override;
  bool InsertImpl() override { return false; }
  bool UpdateImpl() override { return false; }
  bool DeleteImpl() override { return false; }
  bool MoveImpl(KyrCursorPosition position, std::int32_t offset, KyrCursorMode& mode) override;
  bool OnOpen() override;
  void DescribeParameter() override;
  void CancelExecution() override;

 private:
  KyrJDBCConnection* JdbcConnection() const;
  /// The connection's shared Java connection.
  java_sql_Connection* SharedJavaConnection() const;
  /// Runs the status routine on the cursor's status.
  void CheckJava();
  /// Takes the thread's Java exception into the cursor's status, leaving the connection's
  /// warnings for a later `CheckJava`.
  void CheckJavaException();
  /// Whether the statement's first word is SELECT or WITH, after blanks and line breaks.
  bool IsQuery() const;
  bool IsProcedureCall() const;
  /// Whether a procedure call hands its value to its first parameter ("{? = call ...}").
  bool ReturnsValue() const;
  void ApplyLimits(java_sql_Statement& statement);
  /// Closes and deletes the statements and the result.
  void DropStatements();
  /// Drops every Java object of the cursor, its own connection closed.
  void ReleaseJava();
  /// Runs the statement in a cancelable section; false when it was cancelled.
  bool Execute(java_sql_Statement& statement, bool prepared);
  bool OpenPrepared();
  bool OpenDirect();
  /// Makes the result set the cursor's and opens over it (`Open4Info`).
  void OpenCatalog(java_sql_ResultSet* result);

  // Values (cursor_values.cpp).
  void DescribeColumns(KyrColumns& columns, std::int32_t count,
                       const java_sql_ResultSetMetaData& metadata);
  /// Fills the fetch row from the result set's current row, read through `values`.
  bool FillResultRow(JavaResultRow& values);
  /// Sets every parameter; false, with 10099 naming the parameter, when one cannot be set.
  bool FillParameters(java_sql_PreparedStatement& statement, bool call);
  /// Sets one non-NULL parameter by its type; false when the value cannot be passed so.
  bool SetParameter(java_sql_PreparedStatement& statement, jint i, KyrDatabaseType type,
                    const ODbVariant& value, bool call);
  bool FillParameterRow();

  std::unique_ptr<java_sql_ResultSet> resultSet_;
  std::unique_ptr<java_sql_Statement> statement_;
  std::unique_ptr<java_sql_PreparedStatement> preparedStatement_;
  std::unique_ptr<java_sql_CallableStatement> callableStatement_;
  /// The Java connection of the cursor's queries: the shared one, or `ownConnection_`.
  java_sql_Connection* javaConnection_ = nullptr;
  std::unique_ptr<java_sql_Connection> ownConnection_;
  std::int32_t updateCount_ = 0;
  std::int32_t initialMaxRows_;
  std::int32_t initialMaxFieldLength_;
};

}  // namespace kyr
