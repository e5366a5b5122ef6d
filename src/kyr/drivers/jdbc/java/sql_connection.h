#pragma once

#include "kyr/drivers/jdbc/java/handle.h"
#include "kyr/drivers/jdbc/java/util.h"

namespace kyr {

class java_sql_CallableStatement;
class java_sql_Connection;
class java_sql_DatabaseMetaData;
class java_sql_PreparedStatement;
class java_sql_SQLWarning;
class java_sql_Statement;

/// java.sql.DriverManager. Its calls run in a Java frame, since it hands out only the drivers
/// that its Java caller's class loader can see.
class java_sql_DriverManager : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_DriverManager, java_lang_Object)
  static java_sql_Connection* getConnection(const String& url, const String& user,
                                            const String& password);
  static void setLoginTimeout(jint seconds);
  /// The registered drivers.
  static java_util_Enumeration* getDrivers();
};

/// java.sql.Connection.
class java_sql_Connection : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_Connection, java_lang_Object)
  static constexpr jint TRANSACTION_NONE = 0;
  static constexpr jint TRANSACTION_READ_UNCOMMITTED = 1;
  static constexpr jint TRANSACTION_READ_COMMITTED = 2;
  static constexpr jint TRANSACTION_REPEATABLE_READ = 4;
  static constexpr jint TRANSACTION_SERIALIZABLE = 8;

  java_sql_Statement* createStatement() const;
  java_sql_PreparedStatement* prepareStatement(const String& sql) const;
  java_sql_CallableStatement* prepareCall(const String& sql) const;
  java_sql_DatabaseMetaData* getMetaData() const;
  void setAutoCommit(bool on) const;
  void commit() const;
  void rollback() const;
  void setTransactionIsolation(jint level) const;
  String getCatalog() const;
  /// The current schema (JDBC 4.1); empty when the driver has none to tell.
  String getSchema() const;
  bool isClosed() const;
  bool isReadOnly() const;
  void close() const;
  /// The first warning of the connection; null when it has none.
  java_sql_SQLWarning* getWarnings() const;
  void clearWarnings() const;
};

}  // namespace kyr
