#pragma once

#include "kyr/engine/environment.h"

namespace kyr {

/// The driver of `TYP=ADABAS`: connections through the Adabas D client, with the
/// administration of local databases.
const KyrDriver& KyrAdaDriver();

}  // namespace kyr
