#pragma once

#include "kyr/engine/environment.h"

namespace kyr {

/// The driver of `TYP=DB2`: connections through the DB2 call level interface.
const KyrDriver& KyrDB2Driver();

}  // namespace kyr
