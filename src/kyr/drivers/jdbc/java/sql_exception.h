#pragma once

#include "kyr/drivers/jdbc/java/lang.h"

namespace kyr {

/// java.sql.SQLException.
class java_sql_SQLException : public java_lang_Exception {
  KYR_JAVA_HANDLE(java_sql_SQLException, java_lang_Exception)
  String getSQLState() const;
  jint getErrorCode() const;
};

/// java.sql.SQLWarning.
class java_sql_SQLWarning : public java_sql_SQLException {
  KYR_JAVA_HANDLE(java_sql_SQLWarning, java_sql_SQLException)
};

}  // namespace kyr
