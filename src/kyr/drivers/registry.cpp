#include "kyr/drivers/jdbc/connection.h"
#include "kyr/engine/environment.h"

namespace kyr {

// Every driver of the library, in the order in which TYP values are matched. The file and
// server drivers enter themselves here as they are built.
namespace {

KyrConnection* MakeJdbc(KyrEnvironment* environment, const String& connect) {
  return new KyrJDBCConnection(environment, connect);
}
KyrConnection* CloneJdbc(KyrEnvironment* environment, const KyrConnection& other) {
  return new KyrJDBCConnection(environment, static_cast<const KyrJDBCConnection&>(other));
}

constexpr KyrDriver kDrivers[] = {
    {"JDBC", MakeJdbc, CloneJdbc, nullptr, KyrJDBCConnection::ServerNames, nullptr},
};

}  // namespace

std::span<const KyrDriver> KyrBuiltInDrivers() { return kDrivers; }

}  // namespace kyr
