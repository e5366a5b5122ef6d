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
#define KYR_JAVA_DRIVER_MANAGER_STATICS(X, H)                                                 \
  X(H, java_sql_Connection*, getConnection, "(Ljava/lang/String;)Ljava/sql/Connection;",      \
    (const String& url), (url))                                                               \
  /* With the properties that the driver takes, such as "user" and "password"; null for none. \
   */                                                                                         \
  X(H, java_sql_Connection*, getConnection,                                                   \
    "(Ljava/lang/String;Ljava/util/Properties;)Ljava/sql/Connection;",                        \
    (const String& url, const java_util_Properties* info), (url, info))                       \
  X(H, java_sql_Connection*, getConnection,                                                   \
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/Connection;",          \
    (const String& url, const String& user, const String& password), (url, user, password))   \
  X(H, void, setLoginTimeout, "(I)V", (jint seconds), (seconds))                              \
  /* The registered drivers. */                                                               \
  X(H, java_util_Enumeration*, getDrivers, "()Ljava/util/Enumeration;", (), ())

class java_sql_DriverManager : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_DriverManager, java_lang_Object)
  KYR_JAVA_DRIVER_MANAGER_STATICS(KYR_JAVA_DECLARE_STATIC, java_sql_DriverManager)
};

/// java.sql.Connection.
#define KYR_JAVA_CONNECTION_METHODS(X, H)                                                \
  X(H, java_sql_Statement*, createStatement, "()Ljava/sql/Statement;", (), ())           \
  X(H, java_sql_PreparedStatement*, prepareStatement,                                    \
    "(Ljava/lang/String;)Ljava/sql/PreparedStatement;", (const String& sql), (sql))      \
  X(H, java_sql_CallableStatement*, prepareCall,                                         \
    "(Ljava/lang/String;)Ljava/sql/CallableStatement;", (const String& sql), (sql))      \
  X(H, java_sql_DatabaseMetaData*, getMetaData, "()Ljava/sql/DatabaseMetaData;", (), ()) \
  X(H, void, setAutoCommit, "(Z)V", (bool on), (on))                                     \
  X(H, void, commit, "()V", (), ())                                                      \
  X(H, void, rollback, "()V", (), ())                                                    \
  X(H, void, setTransactionIsolation, "(I)V", (jint level), (level))                     \
  X(H, String, getCatalog, "()Ljava/lang/String;", (), ())                               \
  /* The current schema (JDBC 4.1); empty when the driver has none to tell. */           \
  X(H, String, getSchema, "()Ljava/lang/String;", (), ())                                \
  X(H, bool, isClosed, "()Z", (), ())                                                    \
  X(H, bool, isReadOnly, "()Z", (), ())                                                  \
  X(H, void, close, "()V", (), ())                                                       \
  /* The first warning of the connection; null when it has none. */                      \
  X(H, java_sql_SQLWarning*, getWarnings, "()Ljava/sql/SQLWarning;", (), ())             \
  X(H, void, clearWarnings, "()V", (), ())

class java_sql_Connection : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_Connection, java_lang_Object)
  static constexpr jint TRANSACTION_NONE = 0;
  static constexpr jint TRANSACTION_READ_UNCOMMITTED = 1;
  static constexpr jint TRANSACTION_READ_COMMITTED = 2;
  static constexpr jint TRANSACTION_REPEATABLE_READ = 4;
  static constexpr jint TRANSACTION_SERIALIZABLE = 8;

  KYR_JAVA_CONNECTION_METHODS(KYR_JAVA_DECLARE, java_sql_Connection)
};

}  // namespace kyr
