/*
 * Fills a conformance database through the engine alone: it opens the connection, describes the
 * table "people" with two nullable columns, creates it, and then writes each person as one
 * appended row of a cursor. Opening, creating and writing are checked as they happen, and a
 * failure ends the seeding with the status text of the object that reported it.
 */
#include <stdexcept>

#include "claims.h"
#include "kyr/cursor/cursor.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/table.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {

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
  if (!table->Update()) throw std::runtime_error("create: " + table->Status().GetMessage());
  KyrCursor* cursor = table->OpenCursor(1, 0);
  if (!cursor) throw std::runtime_error("open: " + table->Status().GetMessage());
  cursor->AddRef();
  for (const PersonRow& row : rows) {
    cursor->AppendRow();
    // Values are addressed from 1 in the order the columns were appended, so [1] is ID and [2] is
    // NAME.
    XaqAny id;
    id.setDouble(row.id);
    (*cursor->GetCurrentRow())[1]->set(id.get(), id.getReflection());
    XaqAny name;
    // Without a name the any stays void, and the second column is set to that void value.
    if (row.name) name.setString(StringToOUString(*row.name, TextEncoding::System));
    (*cursor->GetCurrentRow())[2]->set(name.get(), name.getReflection());
    if (!cursor->UpdateRow()) throw std::runtime_error("append: " + cursor->Status().GetMessage());
  }
  cursor->ReleaseRef();
  connection->Close();
}

}  // namespace kyr::test
