#pragma once

#include <functional>
#include <vector>

#include "kyr/engine/meta_data.h"
#include "kyr/platform/text/string.h"

namespace kyr {

class KyrColumn;
class KyrColumns;
class KyrConnection;
class KyrIndex;
class KyrTable;

/// The statement texts with which the SQL server drivers change structures.
namespace ddl {

/// The quoted name of a table for statements of the kind `usage` stands for: the catalog and
/// the connection's separator where the source uses catalogs there, the schema and '.' where it
/// uses schemas there, then the name.
String TableName(KyrConnection& connection, const KyrTable& table, NameUsage usage);
/// The same for a table known by its parts.
String TableName(KyrConnection& connection, const String& catalog, const String& schema,
                 const String& name, NameUsage usage);

/// Appends the definition of a column for CREATE TABLE and ALTER TABLE ... ADD: its quoted
/// name, the server's type for it, "(length)" or "(length,scale)" when the type takes them, and
/// " NOT NULL" when the column is not nullable and the server has such columns. False, leaving
/// the text, when the server has no type for the column.
bool ColumnDefinition(const KyrConnection& connection, const KyrColumn& column, bool notNull,
                      String& text);
/// The server's type for a column, as `ColumnDefinition` writes it.
bool ColumnType(const KyrConnection& connection, const KyrColumn& column, String& text);

/// CREATE TABLE of the columns from 1 on, with a PRIMARY KEY clause of the key columns when
/// `primaryKey` is set; empty when a column has no type.
String CreateTable(KyrConnection& connection, const String& tableName, const KyrColumns& columns,
                   bool notNull, bool primaryKey);

/// The same with each column defined by `define`, which appends the definition and answers
/// false when the server has no type for the column; then the answer is empty.
String CreateTable(KyrConnection& connection, const String& tableName, const KyrColumns& columns,
                   const std::function<bool(String& text, const KyrColumn& column)>& define);
/// CREATE [UNIQUE] INDEX of the keys from 1 on, " DESC" after descending ones.
String CreateIndex(KyrConnection& connection, const KyrIndex& index, const String& tableName);
/// The same with the index named in `qualifier` (none when empty) rather than its own.
String CreateIndex(KyrConnection& connection, const KyrIndex& index, const String& tableName,
                   const String& qualifier);

/// The standard's statements that change a column in place, keeping its rows: ALTER COLUMN
/// ... SET DATA TYPE for another type, length or scale, SET NOT NULL or DROP NOT NULL for
/// another nullability. Empty when nothing is to change. False, leaving `statements`, when the
/// server has no type for the edited column.
bool AlterColumn(const KyrConnection& connection, const String& tableName, const KyrColumn& stored,
                 const KyrColumn& edited, std::vector<String>& statements);

/// The schema of a table, quoted, with '.' after it, where the source names schemas in table
/// definitions; empty otherwise.
String SchemaPrefix(KyrConnection& connection, const KyrTable& table);

/// Drops an index by trying the statements of `forms` in turn until the server takes one.
/// When none is taken the index's status holds 10051 naming it, and the answer is false.
bool DropIndex(KyrConnection& connection, KyrIndex& index, const std::vector<String>& forms);
/// The same with each form run by `attempt`, which answers whether the server took it.
bool DropIndex(KyrIndex& index, const std::vector<String>& forms,
               const std::function<bool(const String& form)>& attempt);

}  // namespace ddl
}  // namespace kyr
