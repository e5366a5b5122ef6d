/*
 * Builds the text of CREATE TABLE, CREATE INDEX and ALTER TABLE statements from table, column and
 * index descriptions, quoting identifiers through the connection. Table names are made first by
 * TableName and handed to the statement builders as finished text. Column definitions rest on
 * ColumnType, whose failure to find a type travels up as false or as an empty statement, so
 * callers must test for that before executing. Only DropIndex runs anything; the other functions
 * leave execution to the caller.
 */
#include "kyr/drivers/common/ddl.h"

#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/index.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/sql_table.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr::ddl {
namespace {

constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

}  // namespace

// A catalog or schema is written only when it is not empty and the source's metadata allows it for
// this kind of statement, so the same table can be named differently under another usage. With no
// catalog, schema S and table T give "S"."T" where schemas are used and "T" where they are not, if
// the quote is a double quote.
String TableName(KyrConnection& connection, const String& catalog, const String& schema,
                 const String& name, NameUsage usage) {
  const XDatabaseDescriptorRef meta = connection.GetMetaData();
  String text;
  if (!catalog.empty() && meta::Uses(meta, MetaInfo::CatalogUsage, usage))
    text += connection.IdentifierQuotation(catalog) + connection.GetCatalogSeparator();
  if (!schema.empty() && meta::Uses(meta, MetaInfo::SchemaUsage, usage))
    text += connection.IdentifierQuotation(schema) + '.';
  return text + connection.IdentifierQuotation(name);
}

String TableName(KyrConnection& connection, const KyrTable& table, NameUsage usage) {
  return TableName(connection, table.GetCatalog(), table.GetSchema(), table.GetName(), usage);
}

bool ColumnType(const KyrConnection& connection, const KyrColumn& column, String& text) {
  const KyrTypeInfo* info = connection.GetColumnTypeInfo(column);
  // The lookup by the whole column comes first; the bare type is the fallback when that finds
  // nothing.
  if (!info) info = connection.GetColumnTypeInfo(column.type);
  if (!info) return false;
  text += info->typeName;
  // A size is added only for types that take create parameters.
  if (!info->createParameters.empty()) text += TypeSize(info->type, column.length, column.scale);
  return true;
}

bool ColumnDefinition(const KyrConnection& connection, const KyrColumn& column, bool notNull,
                      String& text) {
  // Built apart from the caller's text, so that a column without a known type leaves that text
  // unchanged.
  String definition = connection.IdentifierQuotation(column.name) + ' ';
  if (!ColumnType(connection, column, definition)) return false;
  if (notNull && !column.flags.Has(ColumnFlag::Nullable)) definition += " NOT NULL";
  text += definition;
  return true;
}

namespace {

// Every definition and the key clause end with a comma, and the last comma becomes the closing
// parenthesis. For ID as key and NAME, the list reads ID ..., NAME ..., then PRIMARY KEY (ID), and
// turning its final comma into ')' closes the table. One failed definition makes the whole result
// empty.
String CreateTableWith(KyrConnection& connection, const String& tableName,
                       const KyrColumns& columns,
                       const std::function<bool(String& text, const KyrColumn& column)>& define,
                       bool primaryKey) {
  String text = "CREATE TABLE " + tableName + " (";
  String keys;
  // Columns count from 1, so the last one is Count() - 1.
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    if (!define(text, column)) return {};
    text += ',';
    if (column.flags.Has(kPrimaryKey)) keys += connection.IdentifierQuotation(column.name) + ',';
  }
  if (primaryKey && !keys.empty()) {
    // The key list ends in a comma here, which turns into its own closing parenthesis: "ID","NO",
    // becomes "ID","NO").
    keys.back() = ')';
    text += " PRIMARY KEY (" + keys + ',';
  }
  // The last ',' closes the list; a table without columns is left for the server to refuse.
  text.back() = ')';
  return text;
}

}  // namespace

String CreateTable(KyrConnection& connection, const String& tableName, const KyrColumns& columns,
                   bool notNull, bool primaryKey) {
  return CreateTableWith(
      connection, tableName, columns,
      [&](String& text, const KyrColumn& column) {
        return ColumnDefinition(connection, column, notNull, text);
      },
      primaryKey);
}

String CreateTable(KyrConnection& connection, const String& tableName, const KyrColumns& columns,
                   const std::function<bool(String& text, const KyrColumn& column)>& define) {
  return CreateTableWith(connection, tableName, columns, define, true);
}

String CreateIndex(KyrConnection& connection, const KyrIndex& index, const String& tableName) {
  // An index lands in its table's schema; servers that refuse a qualified index name are spared
  // one that says so again.
  const KyrTable* table = index.GetTable();
  // An index without a table keeps its qualifier, as there is no schema to compare it with.
  const bool own = !table || index.GetQualifier() != table->GetSchema();
  return CreateIndex(connection, index, tableName, own ? index.GetQualifier() : String());
}

String CreateIndex(KyrConnection& connection, const KyrIndex& index, const String& tableName,
                   const String& qualifier) {
  String text = index.IsUnique() ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  if (!qualifier.empty()) text += connection.IdentifierQuotation(qualifier) + '.';
  text += connection.IdentifierQuotation(index.GetName()) + " ON " + tableName + '(';
  const KyrColumns& keys = *index.GetColumns();
  // The order of the key columns is the order in the index, and each descending one carries its
  // own DESC.
  for (std::uint16_t i = 1; i < keys.Count(); ++i) {
    text += connection.IdentifierQuotation(keys.at(i)->name);
    if (keys.at(i)->flags.Has(ColumnFlag::Descending)) text += " DESC";
    text += ',';
  }
  while (!text.empty() && text.back() == ',') text.pop_back();
  return text + ')';
}

// Yields up to two statements, one for the type and one for nullability, both addressing the
// column by its stored name; a changed name produces no statement. If only a NOT NULL column
// became nullable and the comparison finds the rest equal, the result is a single DROP NOT NULL.
bool AlterColumn(const KyrConnection& connection, const String& tableName, const KyrColumn& stored,
                 const KyrColumn& edited, std::vector<String>& statements) {
  const String prefix =
      "ALTER TABLE " + tableName + " ALTER COLUMN " + connection.IdentifierQuotation(stored.name);
  // Collected here first, so that an unknown type adds nothing to the caller's list.
  std::vector<String> made;
  if (!stored.CompareWithOutName(edited, 0)) {
    String type;
    if (!ColumnType(connection, edited, type)) return false;
    made.push_back(prefix + " SET DATA TYPE " + type);
  }
  const bool wasNullable = stored.flags.Has(ColumnFlag::Nullable);
  const bool nullable = edited.flags.Has(ColumnFlag::Nullable);
  if (wasNullable != nullable)
    made.push_back(prefix + (nullable ? " DROP NOT NULL" : " SET NOT NULL"));
  statements.insert(statements.end(), made.begin(), made.end());
  return true;
}

String SchemaPrefix(KyrConnection& connection, const KyrTable& table) {
  if (table.GetSchema().empty() ||
      !meta::Uses(connection.GetMetaData(), MetaInfo::SchemaUsage, NameUsage::TableDefinitions))
    return String();
  return connection.IdentifierQuotation(table.GetSchema()) + '.';
}

bool DropIndex(KyrConnection& connection, KyrIndex& index, const std::vector<String>& forms) {
  return DropIndex(index, forms, [&](const String& form) { return connection.ExecuteSQL(form); });
}

// Tries the forms in order and stops at the first that succeeds, so the preferred spelling belongs
// at the front. An empty list counts as failure.
bool DropIndex(KyrIndex& index, const std::vector<String>& forms,
               const std::function<bool(const String& form)>& attempt) {
  for (const String& form : forms)
    if (attempt(form)) {
      // Resets the status so that an index dropped by a later form does not report an error left
      // by an earlier one.
      index.Status().SetCode(KyrStatusCode::Success);
      return true;
    }
  String message = KyrResId(KyrMessage::IndexNotDropped);
  // The message marks the place of the index name with '#'.
  SearchAndReplace(message, "#", index.GetName());
  index.Status().Set(KyrStatusCode::Error, sqlstate::kWarning, message, 0, {});
  return false;
}

}  // namespace kyr::ddl
