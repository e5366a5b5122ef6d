#include "kyr/drivers/cli/index.h"

#include "kyr/drivers/cli/cursor.h"
#include "kyr/drivers/cli/table.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"

namespace kyr {

using namespace catalog;

namespace {

/// PK_NAME of SQLForeignKeys.
constexpr std::size_t kPrimaryKeyName = 13;

}  // namespace

bool KyrODBCIndex::OpenImpl() {
  KyrTable* table = GetTable();
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  const CatalogCursor<KyrODBCCursor> holder(*connection);
  KyrODBCCursor* cursor = holder.get();
  if (!cursor) {
    Status() = connection->Status();
    return false;
  }
  const char* catalog = table->GetCatalog().empty() ? nullptr : table->GetCatalog().c_str();
  const char* schema = table->GetSchema().empty() ? nullptr : table->GetSchema().c_str();
  cursor->OpenIndices(catalog, schema, table->GetName().c_str(), false);
  Status() = cursor->Status();
  KyrColumns& keys = *GetStoredColumns();
  ReadIndexKeys(*this, *table, *cursor, QualifierRule::IgnoreEmptyRows);
  if (Status().IsSuccess() && keys.Count() > 1) {
    cursor->Close();
    if (cursor->OpenForeignKeys(nullptr, schema ? schema : "", table->GetName().c_str(), nullptr,
                                nullptr, nullptr)) {
      const KyrCatalogRow keyRow(*cursor);
      if (keyRow.OnRow() && keyRow.Text(kPrimaryKeyName) == GetName()) SetPrimaryKey(true);
    }
    if (!IsPrimaryKey()) SetPrimaryKey(NamesPrimaryKey(*table, GetName()));
    Status().SetCode(KyrStatusCode::Success);
  }
  if (Status().GetCode() == KyrStatusCode::NoData) Status().SetCode(KyrStatusCode::Success);
  return Status().IsSuccess();
}

bool KyrODBCIndex::CreateImpl() {
  KyrTable* table = GetTable();
  KyrConnection* connection = GetConnection();
  if (!table || !connection) {
    Status().SetConnectionLost();
    return false;
  }
  const String statement =
      ddl::CreateIndex(*connection, *this, connection->QuoteTableName(table->QualifiedName()));
  if (!connection->ExecuteSQL(statement)) Status() = connection->Status();
  return Status().IsSuccess();
}

bool KyrODBCIndex::DropImpl() {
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
  // A constraint of the index's name may be another object, a foreign key: it is dropped only
  // where the catalog names this index the table's key.
  if ((IsPrimaryKey() || NamesPrimaryKey(*table, GetName())) &&
      (meta::Int16(meta, MetaInfo::AlterTable) &
       (ToUnderlying(AlterTableAbility::AddColumn) | ToUnderlying(AlterTableAbility::DropColumn))))
    forms.push_back("ALTER TABLE " + tableName + " DROP CONSTRAINT " + index);
  if (!GetQualifier().empty())
    forms.push_back("DROP INDEX " + connection->IdentifierQuotation(GetQualifier()) + '.' + index);
  forms.push_back("DROP INDEX " + schema + index);
  forms.push_back("DROP INDEX " + schema + connection->IdentifierQuotation(table->GetName()) + '.' +
                  index);
  return ddl::DropIndex(*connection, *this, forms);
}

bool KyrODBCIndex::DropIndexByName() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  String statement = "DROP INDEX ";
  if (!GetQualifier().empty()) statement += connection->IdentifierQuotation(GetQualifier()) + '.';
  statement += connection->IdentifierQuotation(GetName());
  if (!connection->ExecuteSQL(statement)) Status() = connection->Status();
  return Status().IsSuccess();
}

}  // namespace kyr
