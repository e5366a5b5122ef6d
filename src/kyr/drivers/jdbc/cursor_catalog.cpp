/*
 * Starts the catalog queries of a JDBC cursor. Each opener fetches the connection's metadata
 * object, drops the result set held so far and passes the driver's answer to OpenCatalog, which
 * keeps it in resultSet_ and prepares it for reading. The outcome is left in Status(), which
 * callers must check before they read rows.
 */
#include <memory>

#include "kyr/drivers/jdbc/connection.h"
#include "kyr/drivers/jdbc/cursor.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"

namespace kyr {
namespace {

// The cast is unchecked, so the connection must really be a KyrJDBCConnection. A null connection
// stays null through the cast and yields null, on which the openers give up.
java_sql_DatabaseMetaData* MetaDataOf(KyrConnection* connection) {
  auto* jdbc = static_cast<KyrJDBCConnection*>(connection);
  return jdbc ? jdbc->GetJAVADatabaseMetaData() : nullptr;
}

/// The table types of the database as one list separated by ';'.
String KnownTableTypes(const java_sql_DatabaseMetaData& meta, KyrStatus& status,
                       java_sql_Connection* connection) {
  String known;
  std::unique_ptr<java_sql_ResultSet> types(meta.getTableTypes());
  KyrJDBCCursor::SetStatus(status, connection);
  while (types && status.IsSuccess() && types->next()) {
    known += types->getString(1) + ";";
    // Checked after each row, so a failed read ends the loop; the list is then incomplete and only
    // the status tells.
    KyrJDBCCursor::SetStatus(status, connection);
  }
  // Drops the last separator, so types TABLE and VIEW give "TABLE;VIEW".
  if (!known.empty()) known.pop_back();
  return known;
}

}  // namespace

// Takes ownership of the result. Null means that the driver gave no result set, and CheckJava then
// looks for the Java error behind it.
void KyrJDBCCursor::OpenCatalog(java_sql_ResultSet* result) {
  resultSet_.reset(result);
  if (!resultSet_) {
    CheckJava();
    return;
  }
  // Gives a refused open an error of its own only if none is recorded, so a more precise status
  // survives.
  if (!Open4Info() && Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
}

// Returns false only when none of the requested types is known to the database. Other failures
// return true, so the caller must look at the status as well.
bool KyrJDBCCursor::OpenTables(const String* catalog, const String* schemaPattern,
                               const String* tableNamePattern, const String& types) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  if (!meta) return true;
  resultSet_.reset();
  String asked = types;
  // A list that starts with '%' goes to the driver unfiltered. Otherwise unknown types are
  // dropped: with "TABLE;VIEW" known, "VIEW;ALIAS" becomes "VIEW".
  if (types.empty() || types[0] != '%') {
    const String known = KnownTableTypes(*meta, Status(), SharedJavaConnection());
    asked.clear();
    for (std::uint32_t i = 0; i < GetTokenCount(types, ';'); ++i) {
      const String type = GetToken(types, i, ';');
      if (known.find(type) != String::npos) asked += type + ";";
    }
    if (asked.empty()) {
      // An empty list after a failure means that the known types could not be read, not that the
      // requested ones don't exist.
      if (!Status().IsSuccess()) return true;
      Status().Set(KyrStatusCode::Error);
      return false;
    }
    asked.pop_back();
  }
  OpenCatalog(meta->getTables(catalog, schemaPattern, tableNamePattern, asked));
  return true;
}

void KyrJDBCCursor::OpenColumns(const String* catalog, const String* schemaPattern,
                                const String* tableNamePattern, const String* columnNamePattern) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  if (!meta) return;
  resultSet_.reset();
  OpenCatalog(meta->getColumns(catalog, schemaPattern, tableNamePattern, columnNamePattern));
}

void KyrJDBCCursor::OpenPrimaryKeys(const String* catalog, const String* schema,
                                    const String* table) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  if (!meta) {
    // A missing metadata object may come with a Java error, which is picked up here.
    CheckJava();
    return;
  }
  resultSet_.reset();
  OpenCatalog(meta->getPrimaryKeys(catalog, schema, table));
}

void KyrJDBCCursor::OpenTablePrivileges(const String* catalog, const String* schemaPattern,
                                        const String* tableNamePattern) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  if (!meta) return;
  resultSet_.reset();
  OpenCatalog(meta->getTablePrivileges(catalog, schemaPattern, tableNamePattern));
}

void KyrJDBCCursor::OpenIndices(const String* catalog, const String* schema, const String* table,
                                bool unique) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  if (!meta) return;
  resultSet_.reset();
  // The final false asks for exact index statistics, not approximate ones.
  OpenCatalog(meta->getIndexInfo(catalog, schema, table, unique, false));
}

void KyrJDBCCursor::OpenForeignKeys(const String* primaryCatalog, const String* primarySchema,
                                    const String* primaryTable, const String* foreignCatalog,
                                    const String* foreignSchema, const String* foreignTable) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  if (!meta) return;
  resultSet_.reset();
  // Some drivers refuse a cross reference with one side open; the keys of one table, either
  // way, are the same question put as the standard's other two calls.
  if (!primaryTable && foreignTable)
    OpenCatalog(meta->getImportedKeys(foreignCatalog, foreignSchema, *foreignTable));
  else if (primaryTable && !foreignTable)
    OpenCatalog(meta->getExportedKeys(primaryCatalog, primarySchema, *primaryTable));
  else
    OpenCatalog(meta->getCrossReference(primaryCatalog, primarySchema, primaryTable, foreignCatalog,
                                        foreignSchema, foreignTable));
}

void KyrJDBCCursor::OpenProcedures(const String* catalog, const String* schemaPattern,
                                   const String* procedureNamePattern) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  if (!meta) return;
  resultSet_.reset();
  OpenCatalog(meta->getProcedures(catalog, schemaPattern, procedureNamePattern));
}

void KyrJDBCCursor::OpenVersionColumns(const String* catalog, const String* schema,
                                       const String* table) {
  const java_sql_DatabaseMetaData* meta = MetaDataOf(GetConnection());
  // Leaving before the reset keeps the previous result set open and records no error here.
  if (!meta) return;
  resultSet_.reset();
  OpenCatalog(meta->getVersionColumns(catalog, schema, table));
}

}  // namespace kyr
