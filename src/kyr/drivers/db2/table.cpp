/*
 * Builds and runs the DDL for DB2 tables and works out what the user may do with them.
 * GenerateColumnCommand writes one column definition for both CreateFrom and AddColumns, so the
 * two cannot drift apart. AlterImpl checks the edited columns before the base class acts, while
 * DropColumn and AlterColumn refuse outright. Failures are left in the table's status and reported
 * as false.
 */
#include "kyr/drivers/db2/table.h"

#include "kyr/drivers/cli/cursor.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/db2/connection.h"
#include "kyr/drivers/db2/index.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/status.h"
#include "kyr/engine/type_info.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrDB2Table)

namespace {

constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

/// The columns of the SQLTablePrivileges result.
enum PrivilegesColumn : std::size_t { kSchema = 2, kTable = 3, kGrantee = 5, kPrivilege = 6 };

/// The size that a long binary column is created with: the largest that DB2 allows.
constexpr const char* kLongBinarySize = "(1 G)";
/// A column that is not nullable takes its type's default, so that rows already there get one.
constexpr const char* kNotNull = " NOT NULL DEFAULT";

struct GrantedPrivilege {
  const char* name;
  TablePrivileges privileges;
};

const GrantedPrivilege kGranted[] = {
    {"SELECT", TablePrivilege::Select},
    {"INSERT", TablePrivilege::Insert},
    {"UPDATE", TablePrivilege::Update},
    {"DELETE", TablePrivilege::Delete},
    {"REFERENCES", TablePrivilege::References},
    {"CONTROL", {TablePrivilege::Alter, TablePrivilege::Drop, TablePrivilege::References}},
};

}  // namespace

KyrDB2Table::KyrDB2Table(KyrDB2Connection* connection) : KyrODBCTable(connection) {}

// The text is gathered in a local string and appended only at the end, so a refused column leaves
// the caller's statement as it was. The type is looked up by the whole column first and by its
// type code alone if that finds nothing.
bool KyrDB2Table::GenerateColumnCommand(String& statement, const KyrColumn& column) {
  KyrConnection& connection = *GetConnection();
  const KyrTypeInfo* info = connection.GetColumnTypeInfo(column);
  if (!info) info = connection.GetColumnTypeInfo(column.type);
  String definition = connection.IdentifierQuotation(column.name) + ' ';
  if (!info || !ddl::ColumnType(connection, column, definition)) {
    Status().SetDriverNotCapableError();
    return false;
  }
  // The test uses the type that the lookup found, not the column's own type code, because the two
  // can differ after a fallback.
  if (info->type == KyrDatabaseType::LongVarBinary) definition += kLongBinarySize;
  if (!column.flags.Has(ColumnFlag::Nullable)) definition += kNotNull;
  statement += definition;
  return true;
}

bool KyrDB2Table::CreateFrom(const KyrColumns& columns) {
  KyrConnection& connection = *GetConnection();
  String statement = "CREATE TABLE " + StatementName(NameUsage::TableDefinitions) + " (";
  String keys;
  // Columns are numbered from 1 here; the entry at 0 is skipped.
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    if (!GenerateColumnCommand(statement, column)) return false;
    statement += ',';
    if (column.flags.Has(kPrimaryKey)) keys += connection.IdentifierQuotation(column.name) + ',';
  }
  // Each list is built with a trailing ',' that is then overwritten. With keys "A" and "B", keys
  // goes from "A","B", to "A","B") and is appended with a new ',', which the last step turns into
  // the ')' that ends the statement.
  if (!keys.empty()) {
    keys.back() = ')';
    statement += " PRIMARY KEY (" + keys + ',';
  }
  // The last ',' closes the list; a table without columns is left for the server to refuse.
  statement.back() = ')';
  return Execute(statement);
}

bool KyrDB2Table::AlterImpl() {
  const KyrColumns* stored = GetStoredColumns();
  const KyrColumns* edited = GetColumns();
  // Columns are matched by name, so a renamed column counts as dropped and is refused too. If
  // either column set is absent, the loop does not run and the base class decides.
  for (std::uint16_t i = 1; stored && edited && i < stored->Count(); ++i) {
    if (!edited->Find(stored->at(i)->name)) {
      Status().SetDriverNotCapableError();
      return false;
    }
  }
  return KyrODBCTable::AlterImpl();
}

KyrIndex* KyrDB2Table::CreateIndexImpl() { return new KyrDB2Index(this); }

bool KyrDB2Table::DropColumn(const KyrColumn*) {
  Status().SetDriverNotCapableError();
  return false;
}

bool KyrDB2Table::AlterColumn(const KyrColumn*, const KyrColumn*) {
  Status().SetDriverNotCapableError();
  return false;
}

// Each column gets its own ALTER TABLE. The first failure ends the loop, and nothing here takes
// back the columns added before it.
bool KyrDB2Table::AddColumns(const std::vector<KyrColumn*>& columns) {
  for (const KyrColumn* column : columns) {
    String statement = "ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " ADD ";
    if (!GenerateColumnCommand(statement, *column) || !Execute(statement)) return false;
  }
  return true;
}

void KyrDB2Table::ReadPrivileges(KyrODBCCursor& cursor, const char* catalog, const char* schema) {
  KyrConnection& connection = *GetConnection();
  if (!connection.IsCapable(KyrCapability::Writable) || GetSchema().empty() ||
      SameName(GetSchema(), connection.GetUser())) {
    KyrODBCTable::ReadPrivileges(cursor, catalog, schema);
    return;
  }
  TablePrivileges privileges;
  cursor.Close();
  cursor.OpenTablePrivileges(catalog, schema, GetName().c_str());
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // ODBC treats the schema and table arguments as search patterns, so a '_' in a name can bring
    // in rows of other tables. Rows granted to someone else are passed over as well.
    if (!IsOurs(row, kSchema, kTable) || row.IsNull(kGrantee) ||
        !SameName(row.Text(kGrantee), connection.GetUser()))
      continue;
    for (const GrantedPrivilege& granted : kGranted)
      if (row.Text(kPrivilege) == granted.name) privileges.Set(granted.privileges);
  }
  SetPrivileges(privileges);
}

}  // namespace kyr
