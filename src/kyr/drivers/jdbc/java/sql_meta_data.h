#pragma once

#include <cstdint>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

class java_sql_ResultSet;

/// java.sql.DatabaseMetaData. The questions without arguments are asked by enumerators named
/// after their Java methods.
class java_sql_DatabaseMetaData : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_DatabaseMetaData, java_lang_Object)

  /// The questions of "()Z".
  enum class Flag : std::uint8_t {
    dataDefinitionCausesTransactionCommit,
    isCatalogAtStart,
    isReadOnly,
    nullPlusNonNullIsNull,
    nullsAreSortedAtEnd,
    nullsAreSortedAtStart,
    nullsAreSortedHigh,
    nullsAreSortedLow,
    storesLowerCaseIdentifiers,
    storesLowerCaseQuotedIdentifiers,
    storesMixedCaseIdentifiers,
    storesMixedCaseQuotedIdentifiers,
    storesUpperCaseIdentifiers,
    storesUpperCaseQuotedIdentifiers,
    supportsANSI92EntryLevelSQL,
    supportsANSI92FullSQL,
    supportsANSI92IntermediateSQL,
    supportsAlterTableWithAddColumn,
    supportsAlterTableWithDropColumn,
    supportsCatalogsInDataManipulation,
    supportsCatalogsInIndexDefinitions,
    supportsCatalogsInPrivilegeDefinitions,
    supportsCatalogsInProcedureCalls,
    supportsCatalogsInTableDefinitions,
    supportsColumnAliasing,
    supportsConvert,
    supportsCoreSQLGrammar,
    supportsCorrelatedSubqueries,
    supportsExpressionsInOrderBy,
    supportsExtendedSQLGrammar,
    supportsFullOuterJoins,
    supportsGroupBy,
    supportsGroupByBeyondSelect,
    supportsGroupByUnrelated,
    supportsIntegrityEnhancementFacility,
    supportsLimitedOuterJoins,
    supportsMinimumSQLGrammar,
    supportsMixedCaseIdentifiers,
    supportsMixedCaseQuotedIdentifiers,
    supportsNonNullableColumns,
    supportsOpenCursorsAcrossCommit,
    supportsOpenCursorsAcrossRollback,
    supportsOrderByUnrelated,
    supportsOuterJoins,
    supportsSavepoints,
    supportsSchemasInDataManipulation,
    supportsSchemasInIndexDefinitions,
    supportsSchemasInPrivilegeDefinitions,
    supportsSchemasInProcedureCalls,
    supportsSchemasInTableDefinitions,
    supportsSubqueriesInComparisons,
    supportsSubqueriesInExists,
    supportsSubqueriesInIns,
    supportsSubqueriesInQuantifieds,
    supportsTableCorrelationNames,
    supportsTransactions,
    supportsUnion,
    supportsUnionAll,
    usesLocalFiles,
    Count,
  };
  /// The questions of "()I".
  enum class Number : std::uint8_t {
    getMaxBinaryLiteralLength,
    getMaxCatalogNameLength,
    getMaxCharLiteralLength,
    getMaxColumnNameLength,
    getMaxColumnsInGroupBy,
    getMaxColumnsInIndex,
    getMaxColumnsInOrderBy,
    getMaxColumnsInSelect,
    getMaxColumnsInTable,
    getMaxIndexLength,
    getMaxSchemaNameLength,
    getMaxStatementLength,
    getMaxStatements,
    getMaxTableNameLength,
    getMaxTablesInSelect,
    getMaxUserNameLength,
    Count,
  };
  /// The questions of "()Ljava/lang/String;".
  enum class Text : std::uint8_t {
    getCatalogSeparator,
    getCatalogTerm,
    getDatabaseProductName,
    getDatabaseProductVersion,
    getDriverName,
    getDriverVersion,
    getExtraNameCharacters,
    getIdentifierQuoteString,
    getNumericFunctions,
    getProcedureTerm,
    getSQLKeywords,
    getSchemaTerm,
    getSearchStringEscape,
    getStringFunctions,
    getSystemFunctions,
    getURL,
    Count,
  };

  bool Ask(Flag question) const;
  jint Ask(Number question) const;
  String Ask(Text question) const;

  bool supportsConvert(jint fromType, jint toType) const;
  bool supportsTransactionIsolationLevel(jint level) const;

  // Catalog results; a null name places no condition.

  java_sql_ResultSet* getTypeInfo() const;
  java_sql_ResultSet* getTableTypes() const;
  /// `types` is a list separated by ';'; an empty one asks for every type.
  java_sql_ResultSet* getTables(const String* catalog, const String* schemaPattern,
                                const String* tablePattern, const String& types) const;
  java_sql_ResultSet* getColumns(const String* catalog, const String* schemaPattern,
                                 const String* tablePattern, const String* columnPattern) const;
  java_sql_ResultSet* getPrimaryKeys(const String* catalog, const String* schema,
                                     const String* table) const;
  java_sql_ResultSet* getTablePrivileges(const String* catalog, const String* schemaPattern,
                                         const String* tablePattern) const;
  java_sql_ResultSet* getProcedures(const String* catalog, const String* schemaPattern,
                                    const String* procedurePattern) const;
  java_sql_ResultSet* getVersionColumns(const String* catalog, const String* schema,
                                        const String* table) const;
  java_sql_ResultSet* getIndexInfo(const String* catalog, const String* schema, const String* table,
                                   bool unique, bool approximate) const;
  java_sql_ResultSet* getCrossReference(const String* primaryCatalog, const String* primarySchema,
                                        const String* primaryTable, const String* foreignCatalog,
                                        const String* foreignSchema,
                                        const String* foreignTable) const;
  /// The foreign keys of `table`, with the columns of getCrossReference.
  java_sql_ResultSet* getImportedKeys(const String* catalog, const String* schema,
                                      const String& table) const;
  /// The foreign keys that refer to `table`, with the columns of getCrossReference.
  java_sql_ResultSet* getExportedKeys(const String* catalog, const String* schema,
                                      const String& table) const;
};

}  // namespace kyr
