#include "kyr/drivers/adabas/driver.h"
#include "kyr/drivers/db2/driver.h"
#include "kyr/drivers/jdbc/connection.h"
#include "kyr/drivers/odbc/driver.h"
#include "kyr/drivers/oracle7/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/file/dbase/connection.h"
#include "kyr/file/flat/connection.h"

namespace kyr {
namespace {

KyrConnection* MakeDBF(KyrEnvironment* environment, const String& connect) {
  return new KyrDBFConnection(environment, connect);
}

KyrConnection* MakeTextConnection(KyrEnvironment* environment, const String& connect) {
  return new KyrFLATConnection(environment, connect);
}

KyrConnection* MakeJdbc(KyrEnvironment* environment, const String& connect) {
  return new KyrJDBCConnection(environment, connect);
}
// A connection of another class whose TYP names this driver has none of its state to copy:
// the environment refuses it.
KyrConnection* CloneJdbc(KyrEnvironment* environment, const KyrConnection& other) {
  if (!other.IsA(KyrJDBCConnection::StaticType())) return nullptr;
  return new KyrJDBCConnection(environment, static_cast<const KyrJDBCConnection&>(other));
}

KyrConnection* MakeOracle7(KyrEnvironment* environment, const String& connect) {
  return new KyrORCL7Connection(environment, connect);
}
KyrConnection* CloneOracle7(KyrEnvironment* environment, const KyrConnection& other) {
  if (!other.IsA(KyrORCL7Connection::StaticType())) return nullptr;
  return new KyrORCL7Connection(environment, static_cast<const KyrORCL7Connection&>(other));
}

// Every driver of the library, in the order in which TYP values are matched. The file and
// server drivers enter themselves here as they are built.
const KyrDriver kDrivers[] = {
    {"DBF", MakeDBF, nullptr, nullptr, KyrFILEConnection::ServerNames, nullptr},
    {"TXT", MakeTextConnection, nullptr, nullptr, KyrFILEConnection::ServerNames, nullptr},
    KyrODBCDriver(),
    KyrDB2Driver(),
    KyrAdaDriver(),
    {"JDBC", MakeJdbc, CloneJdbc, nullptr, KyrJDBCConnection::ServerNames, nullptr},
    {"ORCL7", MakeOracle7, CloneOracle7, nullptr, nullptr, KyrORCL7Connection::Release},
};

}  // namespace

std::span<const KyrDriver> KyrBuiltInDrivers() { return kDrivers; }

}  // namespace kyr
