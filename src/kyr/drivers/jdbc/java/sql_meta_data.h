#pragma once

#include <cstdint>

#include "kyr/drivers/jdbc/java/handle.h"

namespace kyr {

class java_sql_ResultSet;

/// The questions of java.sql.DatabaseMetaData without arguments, by their result: "()Z",
/// "()I" and "()Ljava/lang/String;".
#define KYR_JAVA_META_DATA_FLAGS(X)                        \
  X(allProceduresAreCallable)                              \
  X(allTablesAreSelectable)                                \
  X(dataDefinitionCausesTransactionCommit)                 \
  X(isCatalogAtStart)                                      \
  X(isReadOnly)                                            \
  X(nullPlusNonNullIsNull)                                 \
  X(nullsAreSortedAtEnd)                                   \
  X(nullsAreSortedAtStart)                                 \
  X(nullsAreSortedHigh)                                    \
  X(nullsAreSortedLow)                                     \
  X(storesLowerCaseIdentifiers)                            \
  X(storesLowerCaseQuotedIdentifiers)                      \
  X(storesMixedCaseIdentifiers)                            \
  X(storesMixedCaseQuotedIdentifiers)                      \
  X(storesUpperCaseIdentifiers)                            \
  X(storesUpperCaseQuotedIdentifiers)                      \
  X(supportsAlterTableWithAddColumn)                       \
  X(supportsAlterTableWithDropColumn)                      \
  X(supportsANSI92EntryLevelSQL)                           \
  X(supportsANSI92FullSQL)                                 \
  X(supportsANSI92IntermediateSQL)                         \
  X(supportsCatalogsInDataManipulation)                    \
  X(supportsCatalogsInIndexDefinitions)                    \
  X(supportsCatalogsInPrivilegeDefinitions)                \
  X(supportsCatalogsInProcedureCalls)                      \
  X(supportsCatalogsInTableDefinitions)                    \
  X(supportsColumnAliasing)                                \
  X(supportsConvert)                                       \
  X(supportsCoreSQLGrammar)                                \
  X(supportsCorrelatedSubqueries)                          \
  X(supportsDataDefinitionAndDataManipulationTransactions) \
  X(supportsExpressionsInOrderBy)                          \
  X(supportsExtendedSQLGrammar)                            \
  X(supportsFullOuterJoins)                                \
  X(supportsGroupBy)                                       \
  X(supportsGroupByBeyondSelect)                           \
  X(supportsGroupByUnrelated)                              \
  X(supportsIntegrityEnhancementFacility)                  \
  X(supportsLimitedOuterJoins)                             \
  X(supportsMinimumSQLGrammar)                             \
  X(supportsMixedCaseIdentifiers)                          \
  X(supportsMixedCaseQuotedIdentifiers)                    \
  X(supportsNonNullableColumns)                            \
  X(supportsOpenCursorsAcrossCommit)                       \
  X(supportsOpenCursorsAcrossRollback)                     \
  X(supportsOrderByUnrelated)                              \
  X(supportsOuterJoins)                                    \
  X(supportsPositionedDelete)                              \
  X(supportsPositionedUpdate)                              \
  X(supportsSavepoints)                                    \
  X(supportsSchemasInDataManipulation)                     \
  X(supportsSchemasInIndexDefinitions)                     \
  X(supportsSchemasInPrivilegeDefinitions)                 \
  X(supportsSchemasInProcedureCalls)                       \
  X(supportsSchemasInTableDefinitions)                     \
  X(supportsSubqueriesInComparisons)                       \
  X(supportsSubqueriesInExists)                            \
  X(supportsSubqueriesInIns)                               \
  X(supportsSubqueriesInQuantifieds)                       \
  X(supportsTableCorrelationNames)                         \
  X(supportsTransactions)                                  \
  X(supportsUnion)                                         \
  X(supportsUnionAll)                                      \
  X(usesLocalFilePerTable)                                 \
  X(usesLocalFiles)

#define KYR_JAVA_META_DATA_NUMBERS(X) \
  X(getDriverMajorVersion)            \
  X(getDriverMinorVersion)            \
  X(getMaxBinaryLiteralLength)        \
  X(getMaxCatalogNameLength)          \
  X(getMaxCharLiteralLength)          \
  X(getMaxColumnNameLength)           \
  X(getMaxColumnsInGroupBy)           \
  X(getMaxColumnsInIndex)             \
  X(getMaxColumnsInOrderBy)           \
  X(getMaxColumnsInSelect)            \
  X(getMaxColumnsInTable)             \
  X(getMaxIndexLength)                \
  X(getMaxSchemaNameLength)           \
  X(getMaxStatementLength)            \
  X(getMaxStatements)                 \
  X(getMaxTableNameLength)            \
  X(getMaxTablesInSelect)             \
  X(getMaxUserNameLength)

#define KYR_JAVA_META_DATA_TEXTS(X) \
  X(getCatalogSeparator)            \
  X(getCatalogTerm)                 \
  X(getDatabaseProductName)         \
  X(getDatabaseProductVersion)      \
  X(getDriverName)                  \
  X(getDriverVersion)               \
  X(getExtraNameCharacters)         \
  X(getIdentifierQuoteString)       \
  X(getNumericFunctions)            \
  X(getProcedureTerm)               \
  X(getSQLKeywords)                 \
  X(getSchemaTerm)                  \
  X(getSearchStringEscape)          \
  X(getStringFunctions)             \
  X(getSystemFunctions)             \
  X(getURL)

/// The questions of java.sql.DatabaseMetaData with arguments, and its catalog results, in
/// which a null name places no condition.
#define KYR_JAVA_THREE_NAMES "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)"
#define KYR_JAVA_META_DATA_METHODS(X, H)                                                          \
  X(H, bool, supportsConvert, "(II)Z", (jint fromType, jint toType), (fromType, toType))          \
  X(H, bool, supportsTransactionIsolationLevel, "(I)Z", (jint level), (level))                    \
  X(H, java_sql_ResultSet*, getTypeInfo, "()Ljava/sql/ResultSet;", (), ())                        \
  X(H, java_sql_ResultSet*, getCatalogs, "()Ljava/sql/ResultSet;", (), ())                        \
  X(H, java_sql_ResultSet*, getTableTypes, "()Ljava/sql/ResultSet;", (), ())                      \
  X(H, java_sql_ResultSet*, getColumns,                                                           \
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)"                  \
    "Ljava/sql/ResultSet;",                                                                       \
    (const String* catalog, const String* schemaPattern, const String* tablePattern,              \
     const String* columnPattern),                                                                \
    (catalog, schemaPattern, tablePattern, columnPattern))                                        \
  X(H, java_sql_ResultSet*, getPrimaryKeys, KYR_JAVA_THREE_NAMES "Ljava/sql/ResultSet;",          \
    (const String* catalog, const String* schema, const String* table), (catalog, schema, table)) \
  X(H, java_sql_ResultSet*, getTablePrivileges, KYR_JAVA_THREE_NAMES "Ljava/sql/ResultSet;",      \
    (const String* catalog, const String* schemaPattern, const String* tablePattern),             \
    (catalog, schemaPattern, tablePattern))                                                       \
  X(H, java_sql_ResultSet*, getProcedures, KYR_JAVA_THREE_NAMES "Ljava/sql/ResultSet;",           \
    (const String* catalog, const String* schemaPattern, const String* procedurePattern),         \
    (catalog, schemaPattern, procedurePattern))                                                   \
  X(H, java_sql_ResultSet*, getVersionColumns, KYR_JAVA_THREE_NAMES "Ljava/sql/ResultSet;",       \
    (const String* catalog, const String* schema, const String* table), (catalog, schema, table)) \
  X(H, java_sql_ResultSet*, getIndexInfo,                                                         \
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/sql/ResultSet;",             \
    (const String* catalog, const String* schema, const String* table, bool unique,               \
     bool approximate),                                                                           \
    (catalog, schema, table, unique, approximate))                                                \
  X(H, java_sql_ResultSet*, getCrossReference,                                                    \
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"                   \
    "Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;",                                  \
    (const String* primaryCatalog, const String* primarySchema, const String* primaryTable,       \
     const String* foreignCatalog, const String* foreignSchema, const String* foreignTable),      \
    (primaryCatalog, primarySchema, primaryTable, foreignCatalog, foreignSchema, foreignTable))   \
  /* The foreign keys of `table`, with the columns of getCrossReference. */                       \
  X(H, java_sql_ResultSet*, getImportedKeys, KYR_JAVA_THREE_NAMES "Ljava/sql/ResultSet;",         \
    (const String* catalog, const String* schema, const String& table), (catalog, schema, table)) \
  /* The foreign keys that refer to `table`, with the columns of getCrossReference. */            \
  X(H, java_sql_ResultSet*, getExportedKeys, KYR_JAVA_THREE_NAMES "Ljava/sql/ResultSet;",         \
    (const String* catalog, const String* schema, const String& table), (catalog, schema, table))

/// The enumerator of a question.
#define KYR_JAVA_QUESTION(name) name,

/// java.sql.DatabaseMetaData. The questions without arguments are asked by enumerators named
/// after their Java methods, or by methods of those names.
class java_sql_DatabaseMetaData : public java_lang_Object {
  KYR_JAVA_HANDLE(java_sql_DatabaseMetaData, java_lang_Object)

  enum class Flag : std::uint8_t { KYR_JAVA_META_DATA_FLAGS(KYR_JAVA_QUESTION) Count };
  enum class Number : std::uint8_t { KYR_JAVA_META_DATA_NUMBERS(KYR_JAVA_QUESTION) Count };
  enum class Text : std::uint8_t { KYR_JAVA_META_DATA_TEXTS(KYR_JAVA_QUESTION) Count };

  bool Ask(Flag question) const;
  jint Ask(Number question) const;
  String Ask(Text question) const;

#define KYR_JAVA_ASK_FLAG(name) \
  bool name() const { return Ask(Flag::name); }
#define KYR_JAVA_ASK_NUMBER(name) \
  jint name() const { return Ask(Number::name); }
#define KYR_JAVA_ASK_TEXT(name) \
  String name() const { return Ask(Text::name); }
  KYR_JAVA_META_DATA_FLAGS(KYR_JAVA_ASK_FLAG)
  KYR_JAVA_META_DATA_NUMBERS(KYR_JAVA_ASK_NUMBER)
  KYR_JAVA_META_DATA_TEXTS(KYR_JAVA_ASK_TEXT)
#undef KYR_JAVA_ASK_FLAG
#undef KYR_JAVA_ASK_NUMBER
#undef KYR_JAVA_ASK_TEXT

  KYR_JAVA_META_DATA_METHODS(KYR_JAVA_DECLARE, java_sql_DatabaseMetaData)
  /// `types` is a list separated by ';'; an empty one asks for every type.
  java_sql_ResultSet* getTables(const String* catalog, const String* schemaPattern,
                                const String* tablePattern, const String& types) const;
};

}  // namespace kyr
