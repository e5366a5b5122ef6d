// The drivers of the conformance suite that run in a Java VM: JDBC over H2 and over the
// private PostgreSQL server. They run in a process of their own (see CMakeLists.txt).
#include <stdlib.h>

#include <cctype>
#include <string>

#include "../claims.h"
#include "support/run.h"

// The VM needs SIGSEGV for itself, so ASan must leave that signal alone, and the leak check,
// which stops the VM's threads and walks their memory, crashes on the VM's guard pages at exit.
extern "C" const char* __asan_default_options() { return "handle_segv=0:detect_leaks=0"; }

namespace kyr::test {
namespace {

/// Before any VM starts: the class path of the drivers, and the VM's JNI checks.
struct JavaSetup {
  JavaSetup() {
    setenv("CLASSPATH", KYR_TEST_CLASSPATH, 1);
    setenv("JAVA_TOOL_OPTIONS", "-Xcheck:jni", 1);
  }
} theJavaSetup;

std::string Environment(const char* name) {
  const char* value = getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set: run under with-servers");
  return value;
}

std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

/// A database of the test's own on the server, named after its folder.
std::string PgDatabase(const TempDir& dir) {
  std::string name = "kyr_";
  const std::string path = dir.Path();
  for (char c : path.substr(path.find_last_of('/') + 1))
    name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  return name;
}

std::string PgConnect(const TempDir& dir) {
  const std::string url = "jdbc:postgresql://" + Environment("KYR_TEST_PG_HOST") + ":" +
                          Environment("KYR_TEST_PG_PORT") + "/" + PgDatabase(dir) +
                          "?stringtype=unspecified";
  // Texts are sent untyped, so that the server reads them as what they are compared with.
  return "TYP=JDBC;JDBCDRV=org.postgresql.Driver;URL=\"" + url +
         "\";UID=" + Environment("KYR_TEST_PG_USER") + ";PWD=";
}

void PgSeed(const TempDir& dir, const std::vector<PersonRow>& rows) {
  OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", "postgres", "-c",
            "CREATE DATABASE " + PgDatabase(dir) + " ENCODING 'UTF8' TEMPLATE template0"});
  // Bare names are the user's schema's, as on the server's own database.
  std::string sql = "SET client_encoding = 'UTF8'; CREATE SCHEMA " +
                    Environment("KYR_TEST_PG_USER") +
                    "; CREATE TABLE people (id numeric(15) PRIMARY KEY, name varchar(200));";
  for (const PersonRow& row : rows)
    sql += "INSERT INTO people VALUES (" + std::to_string(static_cast<long long>(row.id)) + ", " +
           (row.name ? Literal(*row.name) : "NULL") + ");";
  OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", PgDatabase(dir)}, sql);
}

std::string H2Url(const TempDir& dir) {
  // Names are compared as the engine writes them, quoted, and as statements write them, bare.
  return "jdbc:h2:" + (dir / "db") + ";CASE_INSENSITIVE_IDENTIFIERS=TRUE";
}

std::string H2Connect(const TempDir& dir) {
  return "TYP=JDBC;JDBCDRV=org.h2.Driver;URL=\"" + H2Url(dir) + "\";UID=sa;PWD=";
}

/// The rows as the peer's shell writes them.
void H2Seed(const TempDir& dir, const std::vector<PersonRow>& rows) {
  std::string sql =
      "CREATE TABLE \"people\" (\"ID\" DECIMAL(15) PRIMARY KEY, \"NAME\" VARCHAR(200));";
  for (const PersonRow& row : rows)
    sql += "INSERT INTO \"people\" VALUES (" + std::to_string(static_cast<long long>(row.id)) +
           ", " + (row.name ? Literal(*row.name) : "NULL") + ");";
  WriteFile(dir / "seed.sql", sql);
  OutputOf({"java", "-Dfile.encoding=UTF-8", "-cp", KYR_TEST_H2_JAR, "org.h2.tools.Shell", "-url",
            H2Url(dir), "-user", "sa", "-password", "", "-sql",
            "RUNSCRIPT FROM '" + (dir / "seed.sql") + "' CHARSET 'UTF-8'"});
}

}  // namespace

const std::vector<DriverClaims>& AllDrivers() {
  static const std::vector<DriverClaims> drivers = {
      {
          .name = "JDBC_H2",
          .connect = H2Connect,
          .seed = H2Seed,
          .createsTables = true,
          .altersTables = true,
          .writesRows = true,
          .transactions = true,
          // Neither VM driver lists a long character type in its type information.
          .kinds = {Kind::Integer, Kind::Decimal, Kind::Text, Kind::Date, Kind::Bool},
          .bookmarks = true,
          .describesParameters = false,
      },
      {
          .name = "JDBC_PostgreSQL",
          .connect = PgConnect,
          .seed = PgSeed,
          .createsTables = true,
          .altersTables = true,
          .writesRows = true,
          .transactions = true,
          .kinds = {Kind::Integer, Kind::Decimal, Kind::Text, Kind::Date, Kind::Bool},
          .bookmarks = true,
          .lowerCaseNames = true,
          .describesParameters = false,
      },
  };
  return drivers;
}

}  // namespace kyr::test
