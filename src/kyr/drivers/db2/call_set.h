#pragma once

#include "kyr/drivers/odbc/connection.h"

namespace kyr::db2 {

/// The DB2 client's calls in the shape of the ODBC 2 call set: lengths, indicators and row
/// counts are 64 bits wide on the ODBC side and 32 bits wide on the client's. An indicator that
/// the client reads later (that of a bound parameter) lives beside the statement until its
/// parameters are reset or the statement is dropped. A length that does not fit 32 bits is
/// refused before the client is called.
const KyrODBCCalls& Calls();

}  // namespace kyr::db2
