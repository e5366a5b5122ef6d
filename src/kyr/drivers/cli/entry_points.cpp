#include "kyr/drivers/cli/entry_points.h"

#include "kyr/drivers/cli/library_loader.h"

namespace kyr {

#define KYR_ODBC2_DEFINE(name, parameters) odbc::SQLRETURN(*p##name) parameters = nullptr;
#define KYR_ODBC3_DEFINE(name, parameters) odbc::SQLRETURN(*pODBC3##name) parameters = nullptr;
KYR_ODBC2_CALLS(KYR_ODBC2_DEFINE)
KYR_ODBC3_CALLS(KYR_ODBC3_DEFINE)
SQLRETURN(*pSQLDrivers)
(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*, SQLSMALLINT,
 SQLSMALLINT*) = nullptr;
SQLRETURN(*pSQLNativeSql)
(SQLHDBC, SQLCHAR*, SQLINTEGER, SQLCHAR*, SQLINTEGER, SQLINTEGER*) = nullptr;

// The versioned name is the one that every installation of the driver manager has; the bare
// one comes only with its development files.
const char* aODBCLibraryFiles[2] = {"libodbc.so.2", "libodbc.so"};

namespace {

#define KYR_ODBC2_ENTRY(name, parameters) {#name, reinterpret_cast<void**>(&p##name)},
#define KYR_ODBC3_ENTRY(name, parameters) {#name, reinterpret_cast<void**>(&pODBC3##name)},

const cli::EntryPoint kODBC2EntryPoints[] = {KYR_ODBC2_CALLS(KYR_ODBC2_ENTRY)};
const cli::EntryPoint kODBC3EntryPoints[] = {KYR_ODBC3_CALLS(KYR_ODBC3_ENTRY)};

cli::LibraryLoader& ODBC2Loader() {
  static cli::LibraryLoader loader(aODBCLibraryFiles, kODBC2EntryPoints);
  return loader;
}

cli::LibraryLoader& ODBC3Loader() {
  static cli::LibraryLoader loader(aODBCLibraryFiles, kODBC3EntryPoints);
  return loader;
}

}  // namespace

bool LoadLibrary_ODBC(KyrEnvironment* environment, String& libraryName) {
  return ODBC2Loader().Load(environment, libraryName);
}

bool LoadLibrary_ODBC3(KyrEnvironment* environment, String& libraryName) {
  return ODBC3Loader().Load(environment, libraryName);
}

void ForgetLibrary_ODBC() { ODBC2Loader().Forget(); }

void ForgetLibrary_ODBC3() { ODBC3Loader().Forget(); }

}  // namespace kyr
