#include "claims.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/encoding.h"
#include "support/run.h"

namespace kyr::test {
namespace {

std::string Number(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(value)).ptr;
  return std::string(text, end);
}

// Creates the table through the driver and appends the rows through a cursor on it.
void SeedThroughDriver(const std::string& connect, const std::vector<PersonRow>& rows) {
  KyrEnvironmentRef environment;
  KyrConnection* connection = environment->OpenConnection(connect);
  if (!connection) throw std::runtime_error(environment->Status().GetMessage());
  KyrTable* table = connection->CreateTable("people");
  const ColumnFlags nullable{ColumnFlag::Nullable};
  table->GetColumns()->Append(
      ODbRef<KyrColumn>(connection->CreateColumn("ID", KyrDatabaseType::Decimal, 15, 0, nullable)));
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      connection->CreateColumn("NAME", KyrDatabaseType::VarChar, 200, 0, nullable)));
  if (!table->Update()) throw std::runtime_error(table->Status().GetMessage());
  KyrCursor* cursor = table->OpenCursor(1, 0);
  if (!cursor) throw std::runtime_error(table->Status().GetMessage());
  cursor->AddRef();
  for (const PersonRow& row : rows) {
    cursor->AppendRow();
    XaqAny id;
    id.setDouble(row.id);
    (*cursor->GetCurrentRow())[1]->set(id.get(), id.getReflection());
    XaqAny name;
    if (row.name) name.setString(StringToOUString(*row.name, TextEncoding::System));
    (*cursor->GetCurrentRow())[2]->set(name.get(), name.getReflection());
    if (!cursor->UpdateRow()) throw std::runtime_error(cursor->Status().GetMessage());
  }
  cursor->ReleaseRef();
  connection->Close();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Quoted(const std::string& text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted;
}

// The Oracle 7 stand-in's account of a test: named after its folder, made on first use.
std::string Oracle7Account(const TempDir& dir) {
  std::string name = "C_";
  const std::string path = dir.Path();
  for (char c : path.substr(path.find_last_of('/') + 1)) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  name = name.substr(0, 30);
  std::string schema;
  for (char c : name) schema += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* database = std::getenv("KYR_TEST_PG_DATABASE");
  const std::string present = OutputOf(
      {"psql", "-X", "-Atq", "-d", database ? database : "", "-c",
       "SELECT count(*) FROM pg_views WHERE schemaname = 'oracle7_dictionary' AND viewname = "
       "'all_ind_columns'"});
  // The views are replaced only while nobody else can read them.
  if (present.find('1') == std::string::npos) {
    OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database ? database : "", "-c",
              "SELECT pg_advisory_lock(70071)", "-f", KYR_TEST_ORACLE7_DICTIONARY});
  }
  OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database ? database : "", "-c",
            "CREATE SCHEMA IF NOT EXISTS " + schema +
                "; INSERT INTO oracle7_dictionary.accounts VALUES ('" + name +
                "', 'conformance') ON CONFLICT DO NOTHING"});
  return name;
}

std::string Oracle7Connect(const TempDir& dir) {
  const char* database = std::getenv("KYR_TEST_PG_DATABASE");
  return "TYP=ORCL7;UID=" + Oracle7Account(dir) +
         ";PWD=conformance;DSN=" + (database ? database : "");
}

}  // namespace

const std::vector<DriverClaims>& AllDrivers() {
  static const std::vector<DriverClaims> drivers = {
      {
          "dBase",
          [](const TempDir& dir) { return "TYP=DBF;CHARSET=SYSTEM;DSN=" + dir.Path(); },
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            SeedThroughDriver("TYP=DBF;CHARSET=SYSTEM;DSN=" + dir.Path(), rows);
          },
          /*createsTables=*/true,
          /*altersTables=*/true,
          /*writesRows=*/true,
          /*transactions=*/false,
      },
      {
          "text",
          [](const TempDir& dir) { return "TYP=TXT;HDR=1;DSN=" + dir.Path(); },
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            std::string file = "ID;NAME\n";
            for (const PersonRow& row : rows)
              file += Number(row.id) + ";" + row.name.value_or("") + "\n";
            WriteFile(dir / "people.txt", file);
          },
      },
      {
          "Oracle7",
          Oracle7Connect,
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            // Through PostgreSQL, with a key, which the engine needs to edit rows.
            const std::string schema = Lower(Oracle7Account(dir));
            std::string sql = "DROP TABLE IF EXISTS " + schema + ".people; CREATE TABLE " + schema +
                              ".people (id numeric(15,0) PRIMARY KEY, name varchar(200))";
            for (const PersonRow& row : rows) {
              sql += "; INSERT INTO " + schema + ".people VALUES (" + Number(row.id) + ", " +
                     (row.name ? "'" + Quoted(*row.name) + "'" : std::string("NULL")) + ")";
            }
            const char* database = std::getenv("KYR_TEST_PG_DATABASE");
            OutputOf({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database ? database : ""},
                     sql);
          },
          /*createsTables=*/true,
          /*altersTables=*/true,
          /*writesRows=*/true,
          /*transactions=*/true,
          // Unquoted names are stored in upper case, and listed with their owner.
          [](const TempDir& dir) { return Oracle7Account(dir) + ".PEOPLE"; },
          // Markers become bind names only where the engine parses the statement.
          /*parameterOptions=*/0x08,
      },
  };
  return drivers;
}

}  // namespace kyr::test
