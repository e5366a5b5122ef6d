#include "kyr/drivers/odbc/driver.h"
#include "kyr/engine/environment.h"

namespace kyr {

namespace {

const KyrDriver kBuiltInDrivers[] = {
    KyrODBCDriver(),
};

}  // namespace

// Every driver of the library, in the order in which TYP values are matched. The file and
// server drivers enter themselves here as they are built.
std::span<const KyrDriver> KyrBuiltInDrivers() { return kBuiltInDrivers; }

}  // namespace kyr
