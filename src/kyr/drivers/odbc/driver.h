#pragma once

#include "kyr/engine/environment.h"

namespace kyr {

/// The driver of `TYP=ODBC`: connections over the ODBC 3 call set where the driver manager has
/// it, over the ODBC 2 call set otherwise or when the driver manager asks for it.
const KyrDriver& KyrODBCDriver();

}  // namespace kyr
