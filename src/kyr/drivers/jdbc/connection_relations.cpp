// The connection's foreign keys, read as relations.

#include <vector>

#include "kyr/drivers/common/foreign_keys.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/drivers/jdbc/connection.h"
#include "kyr/drivers/jdbc/cursor.h"
#include "kyr/drivers/jdbc/relation.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrJDBCRelation)

namespace {

/// Whether a cursor's last fetch failed rather than ended the rows.
bool FetchFailed(const KyrCursor& cursor) {
  return cursor.Status().GetCode() == KyrStatusCode::Error;
}

/// The cross-reference rows of the connection's database: a row without KEY_SEQ is skipped,
/// and a rule of no known value or bit restricts.
KyrForeignKeyReading ForeignKeyReading(const KyrJDBCConnection& connection) {
  constexpr auto kUsed = static_cast<KyrJDBCConnection::NameUsages>(NameUsage::DataManipulation);
  KyrForeignKeyReading reading;
  reading.useCatalog = (connection.GetCatalogUsage() & kUsed) != 0;
  reading.separator = connection.GetCatalogSeparator();
  reading.useSchema = (connection.GetSchemaUsage() & kUsed) != 0;
  return reading;
}

}  // namespace

KyrRelation* KyrJDBCConnection::CreateRelationImpl(const String& name) {
  return new KyrJDBCRelation(this, name);
}

bool KyrJDBCConnection::OpenRelationCursor(const String& catalog, const String& schema,
                                           const String& table, KyrJDBCCursor& cursor) {
  cursor.Close();
  const bool useCatalog =
      (catalogUsage_ & static_cast<NameUsages>(NameUsage::DataManipulation)) && !catalog.empty();
  const bool useSchema =
      (schemaUsage_ & static_cast<NameUsages>(NameUsage::DataManipulation)) && !schema.empty();
  cursor.OpenForeignKeys(nullptr, nullptr, nullptr, useCatalog ? &catalog : nullptr,
                         useSchema ? &schema : nullptr, &table);
  return cursor.GetMode() == KyrCursor::OnRow && cursor.GetCurrentRow();
}

void KyrJDBCConnection::FillRelations(KyrRelationList& relations, const String& tableName) {
  // Not every driver answers for all tables at once: each table is asked for its own keys.
  if (tableName.empty()) {
    FillAllRelations(relations);
    return;
  }
  const catalog::CatalogCursor<KyrJDBCCursor> holder(*this);
  KyrJDBCCursor* cursor = holder.get();
  if (!cursor) return;
  String catalog;
  String schema;
  String table;
  QualifiedNameComponents(tableName, catalog, schema, table);
  if (!OpenRelationCursor(catalog, schema, table, *cursor)) {
    if (FetchFailed(*cursor)) Status() = cursor->Status();
    return;
  }
  const std::vector<KyrForeignKey> keys = ReadForeignKeys(*cursor, ForeignKeyReading(*this));
  if (FetchFailed(*cursor)) {
    // A list that stops short must not pass for the whole.
    Status() = cursor->Status();
    return;
  }
  AppendTableRelations(
      *this, tableName, keys, [&](const String& name) { return new KyrJDBCRelation(this, name); },
      relations);
}

bool KyrJDBCConnection::FillRelation(KyrJDBCRelation& relation) {
  KyrStatus& status = relation.Status();
  status.SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    status.SetSequenceError();
    return false;
  }
  KyrTable* referencing = OpenTable(relation.GetReferencingTable());
  KyrTable* referenced = referencing ? OpenTable(relation.GetReferencedTable()) : nullptr;
  if (!referencing || !referenced) {
    status = Status();
    if (status.IsSuccess())
      status.SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Relation,
                      relation.GetName());
    return false;
  }
  const catalog::CatalogCursor<KyrJDBCCursor> holder(*this);
  KyrJDBCCursor* cursor = holder.get();
  if (!cursor) {
    status = Status();
    return false;
  }
  std::vector<KyrForeignKey> keys;
  if (OpenRelationCursor(referencing->GetCatalog(), referencing->GetSchema(),
                         referencing->GetName(), *cursor))
    keys = ReadForeignKeys(*cursor, ForeignKeyReading(*this));
  if (FetchFailed(*cursor)) {
    status = cursor->Status();
    return false;
  }
  return RefreshRelation(*this, relation, keys, *referencing, *referenced);
}

bool KyrJDBCRelation::DoRefresh() {
  auto* connection = RefreshingConnection<KyrJDBCConnection>(*this);
  if (!connection) return false;
  // A relation that fails is closed as it leaves its connection, which clears its status:
  // the connection keeps the reason.
  if (connection->FillRelation(*this)) return true;
  connection->Status() = Status();
  return false;
}

}  // namespace kyr
