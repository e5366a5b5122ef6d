#include "kyr/drivers/jdbc/index.h"

#include <vector>

#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/drivers/jdbc/connection.h"
#include "kyr/drivers/jdbc/cursor.h"
#include "kyr/drivers/jdbc/table.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"

namespace kyr {

using namespace catalog;

namespace {

/// PK_NAME of getExportedKeys.
constexpr std::size_t kPrimaryKeyName = 13;

}  // namespace

bool KyrJDBCIndex::OpenImpl() {
  KyrTable* table = GetTable();
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  const CatalogCursor<KyrJDBCCursor> holder(*connection);
  KyrJDBCCursor* cursor = holder.get();
  if (!cursor) {
    Status() = connection->Status();
    return false;
  }
  const String* catalog = table->GetCatalog().empty() ? nullptr : &table->GetCatalog();
  const String* schema = table->GetSchema().empty() ? nullptr : &table->GetSchema();
  cursor->OpenIndices(catalog, schema, &table->GetName(), false);
  Status() = cursor->Status();
  KyrColumns& keys = *GetStoredColumns();
  ReadIndexKeys(*this, *table, *cursor, QualifierRule::IgnoreWhenUnset);
  // A key list that a failed fetch cut short would describe another index.
  if (Status().IsSuccess() && cursor->Status().GetCode() == KyrStatusCode::Error)
    Status() = cursor->Status();
  if (Status().IsSuccess() && keys.Count() > 1) {
    cursor->Close();
    // The keys that refer to the table name the primary key they refer to.
    const String noSchema;
    cursor->OpenForeignKeys(nullptr, schema ? schema : &noSchema, &table->GetName(), nullptr,
                            nullptr, nullptr);
    const KyrCatalogRow keyRow(*cursor);
    if (cursor->Status().IsSuccess() && keyRow.OnRow() && keyRow.Text(kPrimaryKeyName) == GetName())
      SetPrimaryKey(true);
    if (!IsPrimaryKey()) SetPrimaryKey(NamesPrimaryKey(*table, GetName()));
    Status().SetCode(KyrStatusCode::Success);
  }
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
  return Status().IsSuccess();
}

bool KyrJDBCIndex::CreateImpl() {
  KyrTable* table = GetTable();
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  // The qualifier is the index's catalog: only where index definitions take catalogs, and
  // another than the table's, does it go into the statement.
  const String& qualifier = GetQualifier();
  const bool named =
      !qualifier.empty() &&
      meta::Uses(connection->GetMetaData(), MetaInfo::CatalogUsage, NameUsage::IndexDefinitions) &&
      qualifier != table->GetCatalog() && qualifier != table->GetSchema() &&
      qualifier != connection->GetCurrentCatalog();
  const String statement =
      ddl::CreateIndex(*connection, *this, connection->QuoteTableName(table->QualifiedName()),
                       named ? qualifier : String());
  if (!connection->ExecuteSQL(statement)) Status() = connection->Status();
  return Status().IsSuccess();
}

bool KyrJDBCIndex::DropImpl() {
  KyrTable* table = GetTable();
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  const XDatabaseDescriptorRef meta = connection->GetMetaData();
  const String index = connection->IdentifierQuotation(GetName());
  const String tableName = ddl::TableName(*connection, *table, NameUsage::TableDefinitions);
  const String schema = ddl::SchemaPrefix(*connection, *table);
  std::vector<String> forms;
  if (!GetQualifier().empty())
    forms.push_back("DROP INDEX " + connection->IdentifierQuotation(GetQualifier()) + '.' + index);
  forms.push_back("DROP INDEX " + schema + connection->IdentifierQuotation(table->GetName()) + '.' +
                  index);
  forms.push_back("DROP INDEX " + schema + index);
  // The catalog tells a primary key, which only the constraint form drops; any other index is
  // most likely an index, though a unique one may still be a constraint's.
  if (meta::Int16(meta, MetaInfo::AlterTable) & ToUnderlying(AlterTableAbility::DropColumn)) {
    const String constraint = "ALTER TABLE " + tableName + " DROP CONSTRAINT " + index;
    forms.insert(IsPrimaryKey() ? forms.begin() : forms.end(), constraint);
  }
  // A form that the database refuses must not abort the caller's transaction.
  auto* jdbc = static_cast<KyrJDBCConnection*>(connection);
  return ddl::DropIndex(*this, forms,
                        [&](const String& form) { return jdbc->ExecuteTentatively(form); });
}

}  // namespace kyr
