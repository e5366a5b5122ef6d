#include "claims.h"

#include <charconv>
#include <stdexcept>

#include "kyr/cursor/cursor.h"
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

// Writes a delimited text file with a header line; NULL is an empty field.
void SeedTextKinds(const TempDir& dir, const std::vector<Kind>& kinds, const KindRows& rows) {
  std::string file = "ID";
  for (const Kind kind : kinds) file += std::string(";") + KindColumn(kind);
  file += "\n";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) file += (i ? ";" : "") + row[i].value_or("");
    file += "\n";
  }
  WriteFile(dir / "kinds.txt", file);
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
          {Kind::Integer, Kind::Decimal, Kind::Text, Kind::LongText, Kind::Date, Kind::Bool},
          /*seedKinds=*/nullptr,
          /*keepsColumnOrder=*/true,
          /*emptyTextIsNull=*/true,
          /*bookmarks=*/true,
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
          /*createsTables=*/false,
          /*altersTables=*/false,
          /*writesRows=*/false,
          /*transactions=*/false,
          // Types come from the first data line; a decimal needs DECDEL, a truth value has none.
          {Kind::Integer, Kind::Text, Kind::Date},
          SeedTextKinds,
          /*keepsColumnOrder=*/true,
          /*emptyTextIsNull=*/true,
          /*bookmarks=*/true,
      },
  };
  return drivers;
}

}  // namespace kyr::test
