#include "claims.h"

#include <charconv>
#include <stdexcept>

#include "kyr/cursor/cursor.h"
#include "kyr/drivers/db2/entry_points.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

std::string Number(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(value)).ptr;
  return std::string(text, end);
}

// Creates the table through the driver and appends the rows through a cursor on it.
// Servers edit rows through a key: `keyed` makes ID the primary key.
void SeedThroughDriver(const std::string& connect, const std::vector<PersonRow>& rows,
                       const char* tableName = "people", bool keyed = false) {
  KyrEnvironmentRef environment;
  KyrConnection* connection = environment->OpenConnection(connect);
  if (!connection) throw std::runtime_error(environment->Status().GetMessage());
  KyrTable* table = connection->CreateTable(tableName);
  const ColumnFlags nullable{ColumnFlag::Nullable};
  const ColumnFlags key{ColumnFlag::Key, ColumnFlag::PrimaryKey};
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      connection->CreateColumn("ID", KyrDatabaseType::Decimal, 15, 0, keyed ? key : nullable)));
  table->GetColumns()->Append(ODbRef<KyrColumn>(
      connection->CreateColumn("NAME", KyrDatabaseType::VarChar, 200, 0, nullable)));
  if (!table->Update()) throw std::runtime_error(table->Status().GetMessage());
  // Rows of a server go in through statements that the engine makes from the parsed one.
  KyrCursor* cursor =
      table->OpenCursor(1, keyed ? CursorOptions{CursorOption::Translate}.ToBits() : 0);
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

/// The DB2 driver runs on the tests' stand-in client, under a user (and so a default schema) of
/// the folder's own.
std::string Db2Connect(const TempDir& dir) {
  aDB2LibraryFiles[0] = KYR_DB2_STANDIN;
  return "TYP=DB2;DSN=KYRTEST;UID=C" +
         std::to_string(std::hash<std::string>()(dir.Path()) % 1000000000);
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
          "DB2",
          Db2Connect,
          [](const TempDir& dir, const std::vector<PersonRow>& rows) {
            SeedThroughDriver(Db2Connect(dir), rows, "PEOPLE", /*keyed=*/true);
          },
          /*createsTables=*/true,
          /*altersTables=*/true,
          /*writesRows=*/true,
          /*transactions=*/true,
          /*upperCaseNames=*/true,
      },
  };
#ifdef KYR_CONFORMANCE_DRIVER
  // A driver's own suite runs only its part.
  static const std::vector<DriverClaims> selected = [] {
    std::vector<DriverClaims> some;
    for (const DriverClaims& claims : drivers)
      if (std::string(claims.name) == KYR_CONFORMANCE_DRIVER) some.push_back(claims);
    return some;
  }();
  return selected;
#else
  return drivers;
#endif
}

}  // namespace kyr::test
