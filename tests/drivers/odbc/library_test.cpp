// Loading the driver manager: by its versioned name alone, again in a second environment,
// through the fallback to the ODBC 2 call set, and not at all.

#include <cstdlib>
#include <fstream>

#include "drivers/odbc/odbc_fixture.h"
#include "kyr/drivers/cli/entry_points.h"

namespace kyr::test {
namespace {

constexpr const char* kPgAnsi = "TYP=ODBC;DSN=KyrPgAnsi";

/// Ends a death-test child with 0 when the condition holds, else with 1 and the reason.
[[noreturn]] void ExitWith(bool ok, const std::string& reason) {
  // _Exit runs no destructors or exit handlers, so whatever the child still holds is not torn down
  // and cannot change the exit code. A check of the teardown itself therefore has to end its scope
  // before this call.
  if (!ok) fprintf(stderr, "%s\n", reason.c_str());
  std::_Exit(ok ? 0 : 1);
}

class Library : public ::testing::Test {
 protected:
  // In this style the child starts the test program afresh and runs the one test up to its death
  // statement. It does not inherit a driver manager that an earlier test loaded, so changes to the
  // library names take effect.
  Library() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Library, OpensWithOnlyTheVersionedDriverManager) {
  // The file names are replaced inside the child process, so the other tests keep the real ones.
  EXPECT_EXIT(
      {
        // The bare name comes only with the development files; here it is tried first and
        // missing.
        aODBCLibraryFiles[0] = "libkyr-no-such-driver-manager.so";
        aODBCLibraryFiles[1] = "libodbc.so.2";
        KyrEnvironmentRef environment;
        KyrConnection* connection = environment->OpenConnection(kPgAnsi);
        ExitWith(connection && connection->IsA(KyrODBC3Connection::StaticType()),
                 environment->Status().GetMessage());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Library, TheTwoUnfilledEntryPointsStayNull) {
  KyrEnvironmentRef environment;
  String name;
  ASSERT_TRUE(LoadLibrary_ODBC(environment.get(), name)) << name;
  // This pointer shows that the loading did fill the table; without it, the two null checks below
  // would also pass if nothing had been loaded.
  EXPECT_NE(pSQLDriverConnect, nullptr);
  EXPECT_EQ(pSQLDrivers, nullptr);
  EXPECT_EQ(pSQLNativeSql, nullptr);
}

TEST_F(Library, OpensAgainInASecondEnvironment) {
  EXPECT_EXIT(
      {
        for (int round = 0; round < 2; ++round) {
          // The environment lives for one round only. The second round therefore has to load the
          // library and fill the entry points again after the first environment has gone.
          KyrEnvironmentRef environment;
          KyrConnection* connection = environment->OpenConnection(kPgAnsi);
          if (!connection) ExitWith(false, environment->Status().GetMessage());
          if (!connection->ExecuteSQL("SELECT 1"))
            ExitWith(false, connection->Status().GetMessage());
          // An ODBC 2 connection of the same environment uses the other call set.
          KyrODBC2Connection* second = new KyrODBC2Connection(environment.get(), kPgAnsi);
          // This connection was made with new, so the test takes its own reference and gives it
          // back after Close. The connection from OpenConnection is left to the environment.
          second->AddRef();
          if (!second->Open()) ExitWith(false, second->Status().GetMessage());
          second->Close();
          second->ReleaseRef();
        }
        ExitWith(true, {});
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Library, AConnectionThatOutlivesItsEnvironmentGoesQuietly) {
  // There is no result to compare: a crash while the last reference is released ends the child by
  // a signal, and the exit code 0 is then missing.
  EXPECT_EXIT(
      {
        KyrConnection* connection = nullptr;
        {
          KyrEnvironmentRef environment;
          connection = environment->OpenConnection(kPgAnsi);
          if (!connection) ExitWith(false, environment->Status().GetMessage());
          connection->AddRef();
        }
        // The environment, its handles and the driver manager are gone.
        connection->ReleaseRef();
        ExitWith(true, {});
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Library, WithoutADriverManagerTheMessageNamesItsFiles) {
  // Failures are gathered as text, and an empty text means success. Besides OpenConnection, a
  // connection that is created but not opened and the listing of servers must each report the
  // missing files.
  EXPECT_EXIT(
      {
        aODBCLibraryFiles[0] = "libkyr-missing-one.so";
        aODBCLibraryFiles[1] = "libkyr-missing-two.so";
        KyrEnvironmentRef environment;
        std::string failures;
        for (int attempt = 0; attempt < 2; ++attempt) {
          // The second attempt proves that a failed load is reported in full again, and not only
          // the first time.
          if (environment->OpenConnection(kPgAnsi)) ExitWith(false, "a connection opened");
          const std::string message = environment->Status().GetMessage();
          if (environment->Status().GetSQLState() != "01000" ||
              message.find("libkyr-missing-one.so") == std::string::npos ||
              message.find("libkyr-missing-two.so") == std::string::npos)
            failures += message + "\n";
        }
        auto* direct = new KyrODBC2Connection(environment.get(), kPgAnsi);
        direct->AddRef();
        if (direct->Status().GetMessage().find("libkyr-missing-one.so") == std::string::npos)
          failures += direct->Status().GetMessage();
        direct->ReleaseRef();
        environment->ServerNames("ODBC");
        if (environment->Status().GetMessage().find("libkyr-missing-two.so") == std::string::npos)
          failures += environment->Status().GetMessage();
        ExitWith(failures.empty(), failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Library, ListsEveryDataSourceWhateverTheLengthOfItsName) {
  TempDir folder;
  // ODBC's SQL_MAX_DSN_LENGTH is 32, so a name of 70 characters does not fit a buffer of that
  // size.
  const std::string longName(70, 'D');
  {
    // The block closes the stream, so the file is complete before the driver manager reads it.
    std::ofstream ini(folder / "odbc.ini");
    ini << "[" << longName << "]\nDriver=KyrPostgreSQLAnsi\n\n"
        << "[Short]\nDriver=KyrPostgreSQLAnsi\n";
  }
  const std::string ini = folder / "odbc.ini";
  // Entries are separated by \x0B with none after the last. The long name comes first in the file
  // and must be followed by a separator, which shows that the listing went on after it.
  EXPECT_EXIT(
      {
        setenv("ODBCINI", ini.c_str(), 1);
        KyrEnvironmentRef environment;
        const std::string names = environment->ServerNames("ODBC");
        // The driver manager describes a data source by its driver.
        ExitWith(names.find(longName + " (KyrPostgreSQLAnsi)\x0B") != std::string::npos &&
                     names.find("Short") != std::string::npos && names.back() != '\x0B',
                 names);
      },
      ::testing::ExitedWithCode(0), "");
}

/// The driver manager that answers the connect with a warning about the ODBC version.
decltype(pODBC3SQLDriverConnect) theDriverConnect = nullptr;
decltype(pODBC3SQLGetDiagRec) theGetDiagRec = nullptr;
// Links the two wrappers: the connect sets it and the first diagnostic record read afterwards
// clears it.
bool theWarningPending = false;

SQLRETURN WarningConnect(SQLHDBC handle, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength,
                         SQLCHAR* out, SQLSMALLINT outSize, SQLSMALLINT* outLength,
                         SQLUSMALLINT completion) {
  const SQLRETURN rc =
      theDriverConnect(handle, window, in, inLength, out, outSize, outLength, completion);
  // Only a connect that really succeeded becomes a success with info; a real failure keeps its
  // code and its own diagnostics.
  theWarningPending = cli::Succeeded(rc);
  return theWarningPending ? SQLRETURN{cli::kSuccessWithInfo} : rc;
}

SQLRETURN WarningRecord(SQLSMALLINT kind, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                        SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT size,
                        SQLSMALLINT* length) {
  // The invented record is handed out once. Later calls reach the real function, so a caller that
  // reads records until none is left comes to an end.
  if (!theWarningPending)
    return theGetDiagRec(kind, handle, record, state, native, message, size, length);
  theWarningPending = false;
  const std::string text =
      "[Driver Manager]Driver does not support the requested version "
      "SQL_OV_ODBC3";
  // Six bytes are the five characters of the state and the closing zero.
  std::snprintf(reinterpret_cast<char*>(state), 6, "01000");
  std::snprintf(reinterpret_cast<char*>(message), static_cast<std::size_t>(size), "%s",
                text.c_str());
  *native = 0;
  // The length is that of the whole text even when the copy above was cut to the buffer, as
  // SQLGetDiagRec itself reports it.
  if (length) *length = static_cast<SQLSMALLINT>(text.size());
  return cli::kSuccess;
}

TEST_F(Library, FallsBackToTheOdbc2CallSetWhenTheDriverManagerAsks) {
  KeepDriverManagerLoaded();
  KyrEnvironmentRef environment;
  // Creating an ODBC 3 connection makes sure that its entry points are loaded. The real pointers
  // can be saved only after that, and a later load must not overwrite the wrappers.
  KyrConnection* probe = environment->CreateConnection(kPgAnsi);
  ASSERT_TRUE(probe && probe->IsA(KyrODBC3Connection::StaticType()));
  probe->RemoveFromParent();
  theDriverConnect = pODBC3SQLDriverConnect;
  theGetDiagRec = pODBC3SQLGetDiagRec;
  pODBC3SQLDriverConnect = &WarningConnect;
  pODBC3SQLGetDiagRec = &WarningRecord;
  KyrConnection* connection = environment->OpenConnection(kPgAnsi);
  // The real functions return before the first assertion, since a failed ASSERT leaves the test at
  // once and would otherwise leave the wrappers in place for the tests that follow.
  pODBC3SQLDriverConnect = theDriverConnect;
  pODBC3SQLGetDiagRec = theGetDiagRec;
  ASSERT_NE(connection, nullptr) << environment->Status().GetMessage();
  EXPECT_TRUE(connection->IsA(KyrODBC2Connection::StaticType()));
  EXPECT_TRUE(connection->ExecuteSQL("SELECT 1")) << connection->Status().GetMessage();
  connection->Close();

  // A warning of another kind leaves the ODBC 3 connection standing.
  pODBC3SQLDriverConnect = &WarningConnect;
  // Only the connect is wrapped this time. It still answers success with info, but the real
  // SQLGetDiagRec has no record about the version, so the code alone must not cause the fallback.
  KyrConnection* standing = environment->OpenConnection(kPgAnsi);
  pODBC3SQLDriverConnect = theDriverConnect;
  ASSERT_NE(standing, nullptr) << environment->Status().GetMessage();
  EXPECT_TRUE(standing->IsA(KyrODBC3Connection::StaticType()));
  standing->Close();
}

}  // namespace
}  // namespace kyr::test
