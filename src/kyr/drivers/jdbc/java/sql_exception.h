#pragma once

#include "kyr/drivers/jdbc/java/lang.h"

namespace kyr {

/// java.sql.SQLException.
#define KYR_JAVA_SQL_EXCEPTION_METHODS(X, H)                \
  X(H, String, getSQLState, "()Ljava/lang/String;", (), ()) \
  X(H, jint, getErrorCode, "()I", (), ())

class java_sql_SQLException : public java_lang_Exception {
  KYR_JAVA_HANDLE(java_sql_SQLException, java_lang_Exception)
  KYR_JAVA_SQL_EXCEPTION_METHODS(KYR_JAVA_DECLARE, java_sql_SQLException)
};

/// java.sql.SQLWarning.
class java_sql_SQLWarning : public java_sql_SQLException {
  KYR_JAVA_HANDLE(java_sql_SQLWarning, java_sql_SQLException)
};

}  // namespace kyr
