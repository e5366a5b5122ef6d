#pragma once

#include "kyr/drivers/cli/connection.h"

namespace kyr::db2 {

/// The DB2 client as a client of the ODBC 2 call set: lengths, indicators, row counts and
/// option values are 64 bits wide on the ODBC side and 32 bits wide on the client's. An
/// indicator that the client reads later (that of a bound parameter) lives beside the statement
/// until its parameters are reset or the statement is dropped. A length that does not fit 32
/// bits is refused before the client is called; an option value that does not is sent as the
/// largest that does.
const KyrODBC2Client& Client();

}  // namespace kyr::db2
