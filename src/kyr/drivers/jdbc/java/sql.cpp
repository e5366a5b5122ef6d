/*
 * Drives JDBC from C++ through JNI. A wrapper method pairs a Java method name and JNI signature
 * with its arguments, runs it on the handle's Java object and hands back a number, a String or a
 * new handle. Control normally passes from DriverManager to a connection, then to a statement, its
 * result set and that set's metadata. Rows can be read in two ways: through the result set handle,
 * or through JavaResultRow, which uses method ids looked up once and kept in the result set. Dates
 * keep Java's numbering throughout, with years from 1900 and months from 0.
 */
#include <array>
#include <iterator>
#include <mutex>
#include <optional>

#include "kyr/drivers/jdbc/java/io.h"
#include "kyr/drivers/jdbc/java/java_time.h"
#include "kyr/drivers/jdbc/java/math.h"
#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "kyr/drivers/jdbc/java/sql_exception.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/java/sql_statement.h"
#include "kyr/drivers/jdbc/java/sql_values.h"

namespace kyr {

// The second argument is the slash-separated form of the class name that JNI look-ups use, not the
// dotted form of Java source. The methods below reach their class through theClass.
KYR_JAVA_CLASS(java_sql_DriverManager, "java/sql/DriverManager")
KYR_JAVA_CLASS(java_sql_Connection, "java/sql/Connection")
KYR_JAVA_CLASS(java_sql_DatabaseMetaData, "java/sql/DatabaseMetaData")
KYR_JAVA_CLASS(java_sql_Statement, "java/sql/Statement")
KYR_JAVA_CLASS(java_sql_PreparedStatement, "java/sql/PreparedStatement")
KYR_JAVA_CLASS(java_sql_CallableStatement, "java/sql/CallableStatement")
KYR_JAVA_CLASS(java_sql_ResultSet, "java/sql/ResultSet")
KYR_JAVA_CLASS(java_sql_ResultSetMetaData, "java/sql/ResultSetMetaData")
KYR_JAVA_CLASS(java_sql_Date, "java/sql/Date")
KYR_JAVA_CLASS(java_sql_Time, "java/sql/Time")
KYR_JAVA_CLASS(java_sql_Timestamp, "java/sql/Timestamp")
KYR_JAVA_CLASS(java_sql_SQLException, "java/sql/SQLException")
KYR_JAVA_CLASS(java_sql_SQLWarning, "java/sql/SQLWarning")

using Kind = JavaMethod::Kind;

/// A method of the handle's class, kept for the process.
#define KYR_METHOD(name, signature) \
  static constinit const JavaMethod kMethod { name, signature }

namespace {

/// Copies a Java byte array; false for null.
bool CopyBytes(JavaCall& call, jobject array, std::vector<std::uint8_t>& bytes) {
  // A Java null is how JDBC returns SQL NULL for a binary value. The vector is left as it was, so
  // the caller must look at the result before using the bytes.
  if (!array) return false;
  JNIEnv* environment = call.Environment();
  auto javaBytes = static_cast<jbyteArray>(array);
  // An empty array is a value, not NULL: length 0 empties the vector, skips the copy and still
  // returns true. A three-byte array resizes the vector to 3 and fills it with one JNI call.
  const jsize length = environment->GetArrayLength(javaBytes);
  bytes.resize(static_cast<std::size_t>(length));
  if (length > 0)
    environment->GetByteArrayRegion(javaBytes, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  return true;
}

}  // namespace

// DriverManager

java_sql_Connection* java_sql_DriverManager::getConnection(const String& url, const String& user,
                                                           const String& password) {
  // This is spelled out instead of using KYR_METHOD because that macro passes only a name and a
  // signature, and a static Java method also needs Kind::Static. With constinit the entry is set
  // up at compile time, so entering the function needs no initialisation guard.
  static constinit const JavaMethod kMethod{
      "getConnection",
      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/Connection;",
      Kind::Static};
  // The calling thread needs a JNI environment before any Java call can be made. If attaching
  // fails, the caller gets null.
  PmvThreadAttach attach;
  if (!attach) return nullptr;
  // Declared outside the lambda and captured by reference, because the callback has no return
  // value here. It stays null if the call yields no connection.
  java_sql_Connection* connection = nullptr;
  WqWrapper::RunInJavaFrame(attach.GetEnvironment(), [&](JNIEnv*) {
    JavaCall call;
    // A static method has no receiver, so null stands where the instance methods pass GetObject().
    // The three strings must follow the signature's order of URL, user and password; they share
    // one type, so the compiler would not notice a swap.
    connection = call.Wrap<java_sql_Connection>(call.Run<jobject>(
        theClass, kMethod, nullptr, call.Text(url), call.Text(user), call.Text(password)));
  });
  return connection;
}

// DriverManager keeps this setting for the whole Java VM, so it bears on later connections of
// other callers too and must be set before getConnection to have an effect on it.
void java_sql_DriverManager::setLoginTimeout(jint seconds) {
  static constinit const JavaMethod kMethod{"setLoginTimeout", "(I)V", Kind::Static};
  JavaCall call;
  call.Run<void>(theClass, kMethod, nullptr, seconds);
}

// Takes the same route as getConnection: attach the thread, open a Java frame, run the static
// method and carry the handle out through the captured pointer. Null means the thread could not be
// attached or no enumeration came back.
java_util_Enumeration* java_sql_DriverManager::getDrivers() {
  static constinit const JavaMethod kMethod{"getDrivers", "()Ljava/util/Enumeration;",
                                            Kind::Static};
  PmvThreadAttach attach;
  if (!attach) return nullptr;
  java_util_Enumeration* drivers = nullptr;
  WqWrapper::RunInJavaFrame(attach.GetEnvironment(), [&](JNIEnv*) {
    JavaCall call;
    drivers = call.Wrap<java_util_Enumeration>(call.Run<jobject>(theClass, kMethod, nullptr));
  });
  return drivers;
}

// Connection

java_sql_Statement* java_sql_Connection::createStatement() const {
  // With no text to convert, the CallHandle helper is enough: it takes the class and the method
  // entry and gives back the wrapped result.
  KYR_METHOD("createStatement", "()Ljava/sql/Statement;");
  return CallHandle<java_sql_Statement>(theClass, kMethod);
}

java_sql_PreparedStatement* java_sql_Connection::prepareStatement(const String& sql) const {
  KYR_METHOD("prepareStatement", "(Ljava/lang/String;)Ljava/sql/PreparedStatement;");
  // The SQL text must first become a Java string, so one JavaCall is opened here and used for the
  // conversion, the call and the wrapping of the result.
  JavaCall call;
  return call.Wrap<java_sql_PreparedStatement>(
      call.Run<jobject>(theClass, kMethod, GetObject(), call.Text(sql)));
}

// Works like prepareStatement but yields a callable statement, whose output parameters can be
// registered and read back.
java_sql_CallableStatement* java_sql_Connection::prepareCall(const String& sql) const {
  KYR_METHOD("prepareCall", "(Ljava/lang/String;)Ljava/sql/CallableStatement;");
  JavaCall call;
  return call.Wrap<java_sql_CallableStatement>(
      call.Run<jobject>(theClass, kMethod, GetObject(), call.Text(sql)));
}

java_sql_DatabaseMetaData* java_sql_Connection::getMetaData() const {
  KYR_METHOD("getMetaData", "()Ljava/sql/DatabaseMetaData;");
  return CallHandle<java_sql_DatabaseMetaData>(theClass, kMethod);
}

// While auto-commit is on, JDBC makes each statement its own transaction. It has to be turned off
// before commit and rollback have a transaction to act on.
void java_sql_Connection::setAutoCommit(bool on) const {
  KYR_METHOD("setAutoCommit", "(Z)V");
  Call<void>(theClass, kMethod, on);
}

// JDBC lets a driver throw when this is called in auto-commit mode, so setAutoCommit(false)
// belongs before the work being committed.
void java_sql_Connection::commit() const {
  KYR_METHOD("commit", "()V");
  Call<void>(theClass, kMethod);
}

void java_sql_Connection::rollback() const {
  KYR_METHOD("rollback", "()V");
  Call<void>(theClass, kMethod);
}

// The level is passed on unchanged and must be one of the constants of java.sql.Connection, for
// example 2 for TRANSACTION_READ_COMMITTED. DatabaseMetaData can be asked beforehand whether the
// database supports it.
void java_sql_Connection::setTransactionIsolation(jint level) const {
  KYR_METHOD("setTransactionIsolation", "(I)V");
  Call<void>(theClass, kMethod, level);
}

String java_sql_Connection::getCatalog() const {
  KYR_METHOD("getCatalog", "()Ljava/lang/String;");
  return CallText(theClass, kMethod);
}

String java_sql_Connection::getSchema() const {
  KYR_METHOD("getSchema", "()Ljava/lang/String;");
  return CallText(theClass, kMethod);
}

bool java_sql_Connection::isClosed() const {
  KYR_METHOD("isClosed", "()Z");
  // A Java boolean arrives as a jboolean, which is an unsigned byte. Comparing it with JNI_TRUE
  // turns it into a C++ bool, here and in the other yes-or-no methods.
  return Call<jboolean>(theClass, kMethod) == JNI_TRUE;
}

bool java_sql_Connection::isReadOnly() const {
  KYR_METHOD("isReadOnly", "()Z");
  return Call<jboolean>(theClass, kMethod) == JNI_TRUE;
}

// Closes the Java connection itself, not just this handle's hold on it. Statements made from the
// connection cannot be used afterwards.
void java_sql_Connection::close() const {
  KYR_METHOD("close", "()V");
  Call<void>(theClass, kMethod);
}

// Returns only the head of the chain; JDBC links further warnings behind the first one. A null
// handle is the normal answer when nothing has been reported.
java_sql_SQLWarning* java_sql_Connection::getWarnings() const {
  KYR_METHOD("getWarnings", "()Ljava/sql/SQLWarning;");
  return CallHandle<java_sql_SQLWarning>(theClass, kMethod);
}

// Empties the chain that getWarnings reads, so that a later look shows only warnings raised since.
void java_sql_Connection::clearWarnings() const {
  KYR_METHOD("clearWarnings", "()V");
  Call<void>(theClass, kMethod);
}

// DatabaseMetaData

namespace {

using MetaFlag = java_sql_DatabaseMetaData::Flag;
using MetaNumber = java_sql_DatabaseMetaData::Number;
using MetaText = java_sql_DatabaseMetaData::Text;

// In the order of the enumerations.
constinit const JavaMethod kFlagMethods[] = {
    {"dataDefinitionCausesTransactionCommit", "()Z"},
    {"isCatalogAtStart", "()Z"},
    {"isReadOnly", "()Z"},
    {"nullPlusNonNullIsNull", "()Z"},
    {"nullsAreSortedAtEnd", "()Z"},
    {"nullsAreSortedAtStart", "()Z"},
    {"nullsAreSortedHigh", "()Z"},
    {"nullsAreSortedLow", "()Z"},
    {"storesLowerCaseIdentifiers", "()Z"},
    {"storesLowerCaseQuotedIdentifiers", "()Z"},
    {"storesMixedCaseIdentifiers", "()Z"},
    {"storesMixedCaseQuotedIdentifiers", "()Z"},
    {"storesUpperCaseIdentifiers", "()Z"},
    {"storesUpperCaseQuotedIdentifiers", "()Z"},
    {"supportsANSI92EntryLevelSQL", "()Z"},
    {"supportsANSI92FullSQL", "()Z"},
    {"supportsANSI92IntermediateSQL", "()Z"},
    {"supportsAlterTableWithAddColumn", "()Z"},
    {"supportsAlterTableWithDropColumn", "()Z"},
    {"supportsCatalogsInDataManipulation", "()Z"},
    {"supportsCatalogsInIndexDefinitions", "()Z"},
    {"supportsCatalogsInPrivilegeDefinitions", "()Z"},
    {"supportsCatalogsInProcedureCalls", "()Z"},
    {"supportsCatalogsInTableDefinitions", "()Z"},
    {"supportsColumnAliasing", "()Z"},
    {"supportsConvert", "()Z"},
    {"supportsCoreSQLGrammar", "()Z"},
    {"supportsCorrelatedSubqueries", "()Z"},
    {"supportsExpressionsInOrderBy", "()Z"},
    {"supportsExtendedSQLGrammar", "()Z"},
    {"supportsFullOuterJoins", "()Z"},
    {"supportsGroupBy", "()Z"},
    {"supportsGroupByBeyondSelect", "()Z"},
    {"supportsGroupByUnrelated", "()Z"},
    {"supportsIntegrityEnhancementFacility", "()Z"},
    {"supportsLimitedOuterJoins", "()Z"},
    {"supportsMinimumSQLGrammar", "()Z"},
    {"supportsMixedCaseIdentifiers", "()Z"},
    {"supportsMixedCaseQuotedIdentifiers", "()Z"},
    {"supportsNonNullableColumns", "()Z"},
    {"supportsOpenCursorsAcrossCommit", "()Z"},
    {"supportsOpenCursorsAcrossRollback", "()Z"},
    {"supportsOrderByUnrelated", "()Z"},
    {"supportsOuterJoins", "()Z"},
    {"supportsSavepoints", "()Z"},
    {"supportsSchemasInDataManipulation", "()Z"},
    {"supportsSchemasInIndexDefinitions", "()Z"},
    {"supportsSchemasInPrivilegeDefinitions", "()Z"},
    {"supportsSchemasInProcedureCalls", "()Z"},
    {"supportsSchemasInTableDefinitions", "()Z"},
    {"supportsSubqueriesInComparisons", "()Z"},
    {"supportsSubqueriesInExists", "()Z"},
    {"supportsSubqueriesInIns", "()Z"},
    {"supportsSubqueriesInQuantifieds", "()Z"},
    {"supportsTableCorrelationNames", "()Z"},
    {"supportsTransactions", "()Z"},
    {"supportsUnion", "()Z"},
    {"supportsUnionAll", "()Z"},
    {"usesLocalFiles", "()Z"},
};
// This catches a missing or surplus entry, but not a wrong order. Two swapped rows would still
// compile, and Ask would then answer a different question from the one put, so a new flag must go
// at the same position in the enumeration and in the table.
static_assert(std::size(kFlagMethods) == static_cast<std::size_t>(MetaFlag::Count));

// Indexed by MetaNumber in the same way as the flags. JDBC uses 0 in these answers for no limit or
// a limit that is not known, so 0 must not be taken as a maximum of nothing.
constinit const JavaMethod kNumberMethods[] = {
    {"getMaxBinaryLiteralLength", "()I"}, {"getMaxCatalogNameLength", "()I"},
    {"getMaxCharLiteralLength", "()I"},   {"getMaxColumnNameLength", "()I"},
    {"getMaxColumnsInGroupBy", "()I"},    {"getMaxColumnsInIndex", "()I"},
    {"getMaxColumnsInOrderBy", "()I"},    {"getMaxColumnsInSelect", "()I"},
    {"getMaxColumnsInTable", "()I"},      {"getMaxIndexLength", "()I"},
    {"getMaxSchemaNameLength", "()I"},    {"getMaxStatementLength", "()I"},
    {"getMaxStatements", "()I"},          {"getMaxTableNameLength", "()I"},
    {"getMaxTablesInSelect", "()I"},      {"getMaxUserNameLength", "()I"},
};
// As with the flags, only the number of entries is compared; keeping them in the enumeration's
// order is up to whoever edits the table.
static_assert(std::size(kNumberMethods) == static_cast<std::size_t>(MetaNumber::Count));

// The text questions take no argument and return a String, so the table's entries can share one
// signature.
constexpr const char* kTextSignature = "()Ljava/lang/String;";
constinit const JavaMethod kTextMethods[] = {
    {"getCatalogSeparator", kTextSignature},    {"getCatalogTerm", kTextSignature},
    {"getDatabaseProductName", kTextSignature}, {"getDatabaseProductVersion", kTextSignature},
    {"getDriverName", kTextSignature},          {"getDriverVersion", kTextSignature},
    {"getExtraNameCharacters", kTextSignature}, {"getIdentifierQuoteString", kTextSignature},
    {"getNumericFunctions", kTextSignature},    {"getProcedureTerm", kTextSignature},
    {"getSQLKeywords", kTextSignature},         {"getSchemaTerm", kTextSignature},
    {"getSearchStringEscape", kTextSignature},  {"getStringFunctions", kTextSignature},
    {"getSystemFunctions", kTextSignature},     {"getURL", kTextSignature},
};
// Guards the length of the text table, so that an enumerator added without its method name fails
// to compile instead of indexing past the end.
static_assert(std::size(kTextMethods) == static_cast<std::size_t>(MetaText::Count));

// Shared by the catalog questions that go through AskByName: three strings in, a result set out.
constexpr const char* kThreeNames =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;";

}  // namespace

bool java_sql_DatabaseMetaData::Ask(Flag question) const {
  // The enumerator's value is the table index: a question with value 2 picks the third row,
  // isReadOnly. Count is the length of the table and not a question, so it must not be passed.
  return Call<jboolean>(theClass, kFlagMethods[static_cast<std::size_t>(question)]) == JNI_TRUE;
}

jint java_sql_DatabaseMetaData::Ask(Number question) const {
  // Same look-up in the table of numbers; a question with value 4 runs getMaxColumnsInGroupBy. The
  // enumeration's type alone chooses between the three overloads, and so the table and the kind of
  // result.
  return Call<jint>(theClass, kNumberMethods[static_cast<std::size_t>(question)]);
}

String java_sql_DatabaseMetaData::Ask(Text question) const {
  // The text overload goes through CallText, which delivers the Java string as a String.
  return CallText(theClass, kTextMethods[static_cast<std::size_t>(question)]);
}

bool java_sql_DatabaseMetaData::supportsConvert(jint fromType, jint toType) const {
  KYR_METHOD("supportsConvert", "(II)Z");
  return Call<jboolean>(theClass, kMethod, fromType, toType) == JNI_TRUE;
}

// Takes the same level constants as setTransactionIsolation, so a caller can test a level before
// setting it.
bool java_sql_DatabaseMetaData::supportsTransactionIsolationLevel(jint level) const {
  KYR_METHOD("supportsTransactionIsolationLevel", "(I)Z");
  return Call<jboolean>(theClass, kMethod, level) == JNI_TRUE;
}

// The answer is a result set like that of a query: the caller steps through it with next, and
// deleting the handle closes it on the Java side.
java_sql_ResultSet* java_sql_DatabaseMetaData::getTypeInfo() const {
  KYR_METHOD("getTypeInfo", "()Ljava/sql/ResultSet;");
  return CallHandle<java_sql_ResultSet>(theClass, kMethod);
}

java_sql_ResultSet* java_sql_DatabaseMetaData::getTableTypes() const {
  KYR_METHOD("getTableTypes", "()Ljava/sql/ResultSet;");
  return CallHandle<java_sql_ResultSet>(theClass, kMethod);
}

// The three names come by pointer so that a missing name can be told from an empty one, a
// difference JDBC gives meaning to. The types come as one list separated by semicolons, which has
// to be taken apart into a Java String array.
java_sql_ResultSet* java_sql_DatabaseMetaData::getTables(const String* catalog,
                                                         const String* schemaPattern,
                                                         const String* tablePattern,
                                                         const String& types) const {
  KYR_METHOD("getTables",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)"
             "Ljava/sql/ResultSet;");
  JavaCall call;
  // The array below is built with direct JNI calls, so the environment must be there before going
  // on.
  if (!call) return nullptr;
  JNIEnv* environment = call.Environment();
  // Stays null when the list holds no tokens. JDBC reads a null array as no restriction by type,
  // whereas an array of length 0 would name no type at all.
  jobjectArray typeArray = nullptr;
  if (const std::uint32_t count = GetTokenCount(types, ';'); count > 0) {
    // The array is created with its final length and null elements, then filled. For TABLE;VIEW
    // the count is 2, and elements 0 and 1 become TABLE and VIEW.
    typeArray = environment->NewObjectArray(static_cast<jsize>(count),
                                            java_lang_String::theClass.Get(environment), nullptr);
    // Both outcomes of a failed allocation are covered, an exception and a null array. Going on
    // would store elements into an array that does not exist.
    if (WqWrapper::CatchException(environment) || !typeArray) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i)
      environment->SetObjectArrayElement(typeArray, static_cast<jsize>(i),
                                         call.Text(GetToken(types, i, ';')));
  }
  // The arguments follow the signature: catalog, schema pattern, table pattern, then the type
  // array. The array is passed as a plain jobject, like the other object arguments.
  return call.Wrap<java_sql_ResultSet>(call.Run<jobject>(
      theClass, kMethod, GetObject(), call.Text(catalog), call.Text(schemaPattern),
      call.Text(tablePattern), static_cast<jobject>(typeArray)));
}

// Narrows by a fourth string, the column pattern, and so cannot share AskByName, which handles
// exactly three names.
java_sql_ResultSet* java_sql_DatabaseMetaData::getColumns(const String* catalog,
                                                          const String* schemaPattern,
                                                          const String* tablePattern,
                                                          const String* columnPattern) const {
  KYR_METHOD("getColumns",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)"
             "Ljava/sql/ResultSet;");
  JavaCall call;
  return call.Wrap<java_sql_ResultSet>(call.Run<jobject>(
      theClass, kMethod, GetObject(), call.Text(catalog), call.Text(schemaPattern),
      call.Text(tablePattern), call.Text(columnPattern)));
}

namespace {

/// A catalog question that takes a catalog, a schema and a name.
java_sql_ResultSet* AskByName(const JavaClass& owner, const JavaMethod& method, jobject self,
                              const String* catalog, const String* schema, const String* name) {
  // The caller keeps its own static method entry and passes it in with the class and the object;
  // only the conversion of the names, the call and the wrapping are shared. The names must come in
  // the order catalog, schema, name, since nothing but position tells them apart.
  JavaCall call;
  return call.Wrap<java_sql_ResultSet>(call.Run<jobject>(owner, method, self, call.Text(catalog),
                                                         call.Text(schema), call.Text(name)));
}

}  // namespace

// JDBC matches these names literally, so a percent sign or underscore in the table name is no
// wildcard here.
java_sql_ResultSet* java_sql_DatabaseMetaData::getPrimaryKeys(const String* catalog,
                                                              const String* schema,
                                                              const String* table) const {
  KYR_METHOD("getPrimaryKeys", kThreeNames);
  return AskByName(theClass, kMethod, GetObject(), catalog, schema, table);
}

// Here the schema and table are patterns, in which JDBC takes a percent sign for any run of
// characters and an underscore for one character. A literal underscore in a name needs the escape
// given by getSearchStringEscape.
java_sql_ResultSet* java_sql_DatabaseMetaData::getTablePrivileges(
    const String* catalog, const String* schemaPattern, const String* tablePattern) const {
  KYR_METHOD("getTablePrivileges", kThreeNames);
  return AskByName(theClass, kMethod, GetObject(), catalog, schemaPattern, tablePattern);
}

// The third name is a procedure pattern instead of a table, but the Java signature has the same
// shape, so the shared helper still fits.
java_sql_ResultSet* java_sql_DatabaseMetaData::getProcedures(const String* catalog,
                                                             const String* schemaPattern,
                                                             const String* procedurePattern) const {
  KYR_METHOD("getProcedures", kThreeNames);
  return AskByName(theClass, kMethod, GetObject(), catalog, schemaPattern, procedurePattern);
}

// Like getPrimaryKeys this concerns one table, named exactly; JDBC reports the columns that the
// database updates by itself when a row changes.
java_sql_ResultSet* java_sql_DatabaseMetaData::getVersionColumns(const String* catalog,
                                                                 const String* schema,
                                                                 const String* table) const {
  KYR_METHOD("getVersionColumns", kThreeNames);
  return AskByName(theClass, kMethod, GetObject(), catalog, schema, table);
}

java_sql_ResultSet* java_sql_DatabaseMetaData::getIndexInfo(const String* catalog,
                                                            const String* schema,
                                                            const String* table, bool unique,
                                                            bool approximate) const {
  // The two letters Z at the end of the parameter list are the booleans, unique first and
  // approximate second. Swapping them would compile and ask for something else: the first limits
  // the answer to unique indexes, the second allows statistics that may be out of date.
  KYR_METHOD("getIndexInfo",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/sql/ResultSet;");
  JavaCall call;
  return call.Wrap<java_sql_ResultSet>(call.Run<jobject>(theClass, kMethod, GetObject(),
                                                         call.Text(catalog), call.Text(schema),
                                                         call.Text(table), unique, approximate));
}

java_sql_ResultSet* java_sql_DatabaseMetaData::getCrossReference(
    const String* primaryCatalog, const String* primarySchema, const String* primaryTable,
    const String* foreignCatalog, const String* foreignSchema, const String* foreignTable) const {
  // Six strings of one type, so only their order carries meaning: the table whose key is referred
  // to comes first, the table that refers to it second. Reversing the halves asks about the
  // opposite relation.
  KYR_METHOD("getCrossReference",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
             "Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;");
  JavaCall call;
  return call.Wrap<java_sql_ResultSet>(call.Run<jobject>(
      theClass, kMethod, GetObject(), call.Text(primaryCatalog), call.Text(primarySchema),
      call.Text(primaryTable), call.Text(foreignCatalog), call.Text(foreignSchema),
      call.Text(foreignTable)));
}

// Asks which keys of other tables this table refers to. The table is a reference and not a pointer
// because it has to be named, while the catalog and the schema may be left out.
java_sql_ResultSet* java_sql_DatabaseMetaData::getImportedKeys(const String* catalog,
                                                               const String* schema,
                                                               const String& table) const {
  KYR_METHOD("getImportedKeys",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;");
  JavaCall call;
  // The address is taken so that the table goes through the same pointer form of Text as the two
  // optional names.
  return call.Wrap<java_sql_ResultSet>(call.Run<jobject>(
      theClass, kMethod, GetObject(), call.Text(catalog), call.Text(schema), call.Text(&table)));
}

// The reverse of getImportedKeys: the foreign keys in other tables that refer to this one. The
// arguments are the same, so only the method name separates the two.
java_sql_ResultSet* java_sql_DatabaseMetaData::getExportedKeys(const String* catalog,
                                                               const String* schema,
                                                               const String& table) const {
  KYR_METHOD("getExportedKeys",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;");
  JavaCall call;
  return call.Wrap<java_sql_ResultSet>(call.Run<jobject>(
      theClass, kMethod, GetObject(), call.Text(catalog), call.Text(schema), call.Text(&table)));
}

// Statements

bool java_sql_Statement::execute(const String& sql) const {
  // True means that the first result is a result set, to be fetched with getResultSet. False means
  // that it is an update count, or that there is no result, and getUpdateCount is the one to ask.
  KYR_METHOD("execute", "(Ljava/lang/String;)Z");
  JavaCall call;
  return call.Run<jboolean>(theClass, kMethod, GetObject(), call.Text(sql)) == JNI_TRUE;
}

// Meant to be called once for each result, after execute has returned true. The handle is null if
// the current result is not a result set.
java_sql_ResultSet* java_sql_Statement::getResultSet() const {
  KYR_METHOD("getResultSet", "()Ljava/sql/ResultSet;");
  return CallHandle<java_sql_ResultSet>(theClass, kMethod);
}

// JDBC answers -1 when the current result is a result set or when there are no more results, so 0
// is a real count: a statement that changed no rows.
jint java_sql_Statement::getUpdateCount() const {
  KYR_METHOD("getUpdateCount", "()I");
  return Call<jint>(theClass, kMethod);
}

// Must be set before execute to affect its result. JDBC takes 0 as no limit and silently drops
// rows beyond the limit.
void java_sql_Statement::setMaxRows(jint rows) const {
  KYR_METHOD("setMaxRows", "(I)V");
  Call<void>(theClass, kMethod, rows);
}

// Limits the bytes returned for character and binary columns; as with the row limit, 0 means none,
// and longer values are cut off without an error.
void java_sql_Statement::setMaxFieldSize(jint bytes) const {
  KYR_METHOD("setMaxFieldSize", "(I)V");
  Call<void>(theClass, kMethod, bytes);
}

// Of use only from another thread, since the one that runs the statement is held in execute until
// it ends. Whether it has an effect depends on the driver and the database.
void java_sql_Statement::cancel() const {
  KYR_METHOD("cancel", "()V");
  Call<void>(theClass, kMethod);
}

// JDBC closes the statement's current result set along with it, so rows must be read before this
// is called.
void java_sql_Statement::close() const {
  KYR_METHOD("close", "()V");
  Call<void>(theClass, kMethod);
}

// Takes no SQL, as the text was fixed by prepareStatement; the signature without arguments picks
// this overload instead of the one of Statement. The parameters have to be set first, and the
// returned bool has the same meaning as there.
bool java_sql_PreparedStatement::execute() const {
  KYR_METHOD("execute", "()Z");
  return Call<jboolean>(theClass, kMethod) == JNI_TRUE;
}

// Parameters are counted from 1 in the order of the question marks. A NULL still needs a type,
// given as a java.sql.Types code such as 4 for INTEGER.
void java_sql_PreparedStatement::setNull(jint parameter, jint sqlType) const {
  KYR_METHOD("setNull", "(II)V");
  Call<void>(theClass, kMethod, parameter, sqlType);
}

void java_sql_PreparedStatement::setBoolean(jint parameter, bool value) const {
  KYR_METHOD("setBoolean", "(IZ)V");
  Call<void>(theClass, kMethod, parameter, value);
}

void java_sql_PreparedStatement::setShort(jint parameter, jshort value) const {
  KYR_METHOD("setShort", "(IS)V");
  Call<void>(theClass, kMethod, parameter, value);
}

void java_sql_PreparedStatement::setInt(jint parameter, jint value) const {
  KYR_METHOD("setInt", "(II)V");
  Call<void>(theClass, kMethod, parameter, value);
}

// J is the JNI letter for long, because L already starts a class name.
void java_sql_PreparedStatement::setLong(jint parameter, jlong value) const {
  KYR_METHOD("setLong", "(IJ)V");
  Call<void>(theClass, kMethod, parameter, value);
}

void java_sql_PreparedStatement::setFloat(jint parameter, jfloat value) const {
  KYR_METHOD("setFloat", "(IF)V");
  Call<void>(theClass, kMethod, parameter, value);
}

void java_sql_PreparedStatement::setDouble(jint parameter, jdouble value) const {
  KYR_METHOD("setDouble", "(ID)V");
  Call<void>(theClass, kMethod, parameter, value);
}

// Opens its own JavaCall because the text has to be converted first. A NULL is set with setNull,
// as the reference parameter cannot express one.
void java_sql_PreparedStatement::setString(jint parameter, const String& value) const {
  KYR_METHOD("setString", "(ILjava/lang/String;)V");
  JavaCall call;
  call.Run<void>(theClass, kMethod, GetObject(), parameter, static_cast<jobject>(call.Text(value)));
}

void java_sql_PreparedStatement::setBytes(jint parameter,
                                          const std::vector<std::uint8_t>& value) const {
  KYR_METHOD("setBytes", "(I[B)V");
  JavaCall call;
  // The length is handed over as a jint, the type of Java array lengths, so the value must have
  // fewer than 2^31 bytes. If no array could be made, the parameter is not set.
  jbyteArray array = call.Bytes(value.data(), static_cast<jint>(value.size()));
  if (array) call.Run<void>(theClass, kMethod, GetObject(), parameter, static_cast<jobject>(array));
}

// Wraps the bytes in a ByteArrayInputStream and gives the driver that stream. For 5 bytes this
// runs new ByteArrayInputStream(array, 0, 5) and then setBinaryStream(parameter, stream, 5).
void java_sql_PreparedStatement::setBinaryStream(jint parameter,
                                                 const std::vector<std::uint8_t>& value) const {
  KYR_METHOD("setBinaryStream", "(ILjava/io/InputStream;I)V");
  // In JNI a constructor has the name <init> and the return type V. This one takes the array, an
  // offset and a length.
  static constinit const JavaMethod kStream{"<init>", "([BII)V"};
  JavaCall call;
  const auto length = static_cast<jint>(value.size());
  jbyteArray array = call.Bytes(value.data(), length);
  // Each step depends on the one before: without an array no stream is made, and without a stream
  // the parameter is not set. The stream reads from the Java array, so the C++ vector is not
  // needed after this method.
  jobject stream = array ? call.New(java_io_ByteArrayInputStream::theClass, kStream,
                                    static_cast<jobject>(array), jint{0}, length)
                         : nullptr;
  // The length is passed again because this form of setBinaryStream tells the driver how many
  // bytes to expect; it has to agree with what the stream holds.
  if (stream) call.Run<void>(theClass, kMethod, GetObject(), parameter, stream, length);
}

// The value is already a Java object held by its handle, so nothing is converted and the plain
// Call helper will do. The same holds for times and timestamps.
void java_sql_PreparedStatement::setDate(jint parameter, const java_sql_Date& value) const {
  KYR_METHOD("setDate", "(ILjava/sql/Date;)V");
  Call<void>(theClass, kMethod, parameter, value.GetObject());
}

void java_sql_PreparedStatement::setTime(jint parameter, const java_sql_Time& value) const {
  KYR_METHOD("setTime", "(ILjava/sql/Time;)V");
  Call<void>(theClass, kMethod, parameter, value.GetObject());
}

void java_sql_PreparedStatement::setTimestamp(jint parameter,
                                              const java_sql_Timestamp& value) const {
  KYR_METHOD("setTimestamp", "(ILjava/sql/Timestamp;)V");
  Call<void>(theClass, kMethod, parameter, value.GetObject());
}

// JDBC wants each output parameter registered before execute, with the java.sql.Types code of the
// value expected. The getters below can be used only once the statement has run.
void java_sql_CallableStatement::registerOutParameter(jint parameter, jint sqlType) const {
  KYR_METHOD("registerOutParameter", "(II)V");
  Call<void>(theClass, kMethod, parameter, sqlType);
}

bool java_sql_CallableStatement::getBoolean(jint parameter) const {
  KYR_METHOD("getBoolean", "(I)Z");
  return Call<jboolean>(theClass, kMethod, parameter) == JNI_TRUE;
}

jshort java_sql_CallableStatement::getShort(jint parameter) const {
  KYR_METHOD("getShort", "(I)S");
  return Call<jshort>(theClass, kMethod, parameter);
}

// A primitive cannot express NULL, so JDBC returns 0 for it. To tell a stored 0 from NULL, call
// wasNull right after this getter and before reading another parameter.
jint java_sql_CallableStatement::getInt(jint parameter) const {
  KYR_METHOD("getInt", "(I)I");
  return Call<jint>(theClass, kMethod, parameter);
}

// The letter after the closing bracket is the return type; it must match the template argument of
// Call, which selects how JNI fetches the result.
jlong java_sql_CallableStatement::getLong(jint parameter) const {
  KYR_METHOD("getLong", "(I)J");
  return Call<jlong>(theClass, kMethod, parameter);
}

jfloat java_sql_CallableStatement::getFloat(jint parameter) const {
  KYR_METHOD("getFloat", "(I)F");
  return Call<jfloat>(theClass, kMethod, parameter);
}

jdouble java_sql_CallableStatement::getDouble(jint parameter) const {
  KYR_METHOD("getDouble", "(I)D");
  return Call<jdouble>(theClass, kMethod, parameter);
}

String java_sql_CallableStatement::getString(jint parameter) const {
  KYR_METHOD("getString", "(I)Ljava/lang/String;");
  return CallText(theClass, kMethod, parameter);
}

// Returns false and leaves the vector alone for NULL, and true with an empty vector for a value of
// no bytes, so wasNull is not needed to tell them apart.
bool java_sql_CallableStatement::getBytes(jint parameter, std::vector<std::uint8_t>& bytes) const {
  KYR_METHOD("getBytes", "(I)[B");
  JavaCall call;
  return CopyBytes(call, call.Run<jobject>(theClass, kMethod, GetObject(), parameter), bytes);
}

// Comes back as an object so that no digits are lost on the way; null stands for a NULL parameter.
java_math_BigDecimal* java_sql_CallableStatement::getBigDecimal(jint parameter) const {
  KYR_METHOD("getBigDecimal", "(I)Ljava/math/BigDecimal;");
  return CallHandle<java_math_BigDecimal>(theClass, kMethod, parameter);
}

java_sql_Date* java_sql_CallableStatement::getDate(jint parameter) const {
  KYR_METHOD("getDate", "(I)Ljava/sql/Date;");
  return CallHandle<java_sql_Date>(theClass, kMethod, parameter);
}

java_sql_Time* java_sql_CallableStatement::getTime(jint parameter) const {
  KYR_METHOD("getTime", "(I)Ljava/sql/Time;");
  return CallHandle<java_sql_Time>(theClass, kMethod, parameter);
}

java_sql_Timestamp* java_sql_CallableStatement::getTimestamp(jint parameter) const {
  KYR_METHOD("getTimestamp", "(I)Ljava/sql/Timestamp;");
  return CallHandle<java_sql_Timestamp>(theClass, kMethod, parameter);
}

// Speaks only of the parameter read last, so it has to follow the getter directly.
bool java_sql_CallableStatement::wasNull() const {
  KYR_METHOD("wasNull", "()Z");
  return Call<jboolean>(theClass, kMethod) == JNI_TRUE;
}

// Result sets

java_sql_ResultSet::~java_sql_ResultSet() {
  // Deleting the handle closes the Java result set as well as letting go of it, so nothing else
  // may still be reading rows from the same Java object.
  KYR_METHOD("close", "()V");
  // What closing throws concerns no later call, which would report it as its own failure; an
  // exception that waited already stays for its caller.
  const bool waiting = WqWrapper::IsJavaErrorOccured();
  JavaCall call;
  call.Run<void>(theClass, kMethod, GetObject());
  // Clears only what this close threw. If nothing was waiting and close throws, the exception is
  // dropped here; if one was waiting beforehand, it is left in place even when close throws too.
  // The environment is tested because clearing needs one.
  if (!waiting && call.Threw() && call.Environment()) WqWrapper::ClearException(call.Environment());
}

// The cursor starts in front of the first row, so this must return true once before any column is
// read. False means that there are no more rows.
bool java_sql_ResultSet::next() const {
  KYR_METHOD("next", "()Z");
  return Call<jboolean>(theClass, kMethod) == JNI_TRUE;
}

// Answers for the column read last, and is needed for getters returning primitives, where a NULL
// looks like 0 or false.
bool java_sql_ResultSet::wasNull() const {
  KYR_METHOD("wasNull", "()Z");
  return Call<jboolean>(theClass, kMethod) == JNI_TRUE;
}

java_sql_ResultSetMetaData* java_sql_ResultSet::getMetaData() const {
  KYR_METHOD("getMetaData", "()Ljava/sql/ResultSetMetaData;");
  return CallHandle<java_sql_ResultSetMetaData>(theClass, kMethod);
}

// Columns are counted from 1, here and in the other getters, up to getColumnCount of the metadata.
bool java_sql_ResultSet::getBoolean(jint column) const {
  KYR_METHOD("getBoolean", "(I)Z");
  return Call<jboolean>(theClass, kMethod, column) == JNI_TRUE;
}

jshort java_sql_ResultSet::getShort(jint column) const {
  KYR_METHOD("getShort", "(I)S");
  return Call<jshort>(theClass, kMethod, column);
}

jint java_sql_ResultSet::getInt(jint column) const {
  KYR_METHOD("getInt", "(I)I");
  return Call<jint>(theClass, kMethod, column);
}

jlong java_sql_ResultSet::getLong(jint column) const {
  KYR_METHOD("getLong", "(I)J");
  return Call<jlong>(theClass, kMethod, column);
}

jfloat java_sql_ResultSet::getFloat(jint column) const {
  KYR_METHOD("getFloat", "(I)F");
  return Call<jfloat>(theClass, kMethod, column);
}

jdouble java_sql_ResultSet::getDouble(jint column) const {
  KYR_METHOD("getDouble", "(I)D");
  return Call<jdouble>(theClass, kMethod, column);
}

String java_sql_ResultSet::getString(jint column) const {
  KYR_METHOD("getString", "(I)Ljava/lang/String;");
  return CallText(theClass, kMethod, column);
}

// A NULL column gives false and an untouched vector; the reference to the Java array is used only
// while this call object is alive.
bool java_sql_ResultSet::getBytes(jint column, std::vector<std::uint8_t>& bytes) const {
  KYR_METHOD("getBytes", "(I)[B");
  JavaCall call;
  return CopyBytes(call, call.Run<jobject>(theClass, kMethod, GetObject(), column), bytes);
}

java_math_BigDecimal* java_sql_ResultSet::getBigDecimal(jint column) const {
  KYR_METHOD("getBigDecimal", "(I)Ljava/math/BigDecimal;");
  return CallHandle<java_math_BigDecimal>(theClass, kMethod, column);
}

java_sql_Date* java_sql_ResultSet::getDate(jint column) const {
  KYR_METHOD("getDate", "(I)Ljava/sql/Date;");
  return CallHandle<java_sql_Date>(theClass, kMethod, column);
}

java_sql_Time* java_sql_ResultSet::getTime(jint column) const {
  KYR_METHOD("getTime", "(I)Ljava/sql/Time;");
  return CallHandle<java_sql_Time>(theClass, kMethod, column);
}

java_sql_Timestamp* java_sql_ResultSet::getTimestamp(jint column) const {
  KYR_METHOD("getTimestamp", "(I)Ljava/sql/Timestamp;");
  return CallHandle<java_sql_Timestamp>(theClass, kMethod, column);
}

// Hands out a stream instead of the bytes themselves. JDBC expects it to be read before another
// column is fetched or the cursor moves, as either may close it.
java_io_InputStream* java_sql_ResultSet::getBinaryStream(jint column) const {
  KYR_METHOD("getBinaryStream", "(I)Ljava/io/InputStream;");
  return CallHandle<java_io_InputStream>(theClass, kMethod, column);
}

// Supplies JavaResultRow with a table of method ids indexed by RowMethod, so that a value read
// needs no look-up by name. Ids are taken from the object's own class where possible, and from the
// java.sql.ResultSet interface otherwise.
const jmethodID* java_sql_ResultSet::RowMethodIds(JNIEnv* environment) const {
  struct Signature {
    const char* name;
    const char* signature;
  };
  // The rows must stand in the order of RowMethod, because the enumerator is used as the index.
  // Swapping getShort and getInt would compile and then call a method with the wrong return type.
  static constexpr Signature kSignatures[] = {
      {"next", "()Z"},
      {"wasNull", "()Z"},
      {"getBoolean", "(I)Z"},
      {"getShort", "(I)S"},
      {"getInt", "(I)I"},
      {"getLong", "(I)J"},
      {"getFloat", "(I)F"},
      {"getDouble", "(I)D"},
      {"getString", "(I)Ljava/lang/String;"},
      {"getBigDecimal", "(I)Ljava/math/BigDecimal;"},
      {"getDate", "(I)Ljava/sql/Date;"},
      {"getTime", "(I)Ljava/sql/Time;"},
      {"getTimestamp", "(I)Ljava/sql/Timestamp;"},
  };
  // Compares lengths only, so a RowMethod added without a signature fails to compile, but a wrong
  // order does not.
  static_assert(std::size(kSignatures) == static_cast<std::size_t>(RowMethod::Count));
  // Returning before the once-flag is touched leaves the look-up open for a later call that has an
  // environment.
  if (!environment) return nullptr;
  // The flag makes threads that arrive together wait for one look-up, and later calls go straight
  // to the finished table. It also means that a failed entry is not tried again.
  std::call_once(rowMethodsFound_, [&] {
    // The class references made below belong to this frame and go away with it, while method ids
    // are not references and remain usable as long as the class stays loaded.
    JavaLocalFrame frame(environment);
    // JNI does not accept a null object here, so a handle without one goes on with the interface
    // alone.
    jclass own = GetObject() ? environment->GetObjectClass(GetObject()) : nullptr;
    jclass declared = theClass.Get(environment);
    for (std::size_t i = 0; i < rowMethods_.size(); ++i) {
      const Signature& method = kSignatures[i];
      // A failed look-up returns null and leaves a NoSuchMethodError pending. That has to be
      // cleared before the second attempt, since JNI does not allow GetMethodID while an exception
      // waits.
      jmethodID id = own ? environment->GetMethodID(own, method.name, method.signature) : nullptr;
      if (environment->ExceptionCheck() || !id) {
        // A class that the look-up cannot search is called through the interface.
        environment->ExceptionClear();
        id = declared ? environment->GetMethodID(declared, method.name, method.signature) : nullptr;
        WqWrapper::CatchException(environment);
      }
      // May be null if both look-ups failed, so an entry has to be tested before it is called.
      rowMethods_[i] = id;
    }
  });
  // Points into storage of the result set, so the table must not be used once the result set is
  // gone.
  return rowMethods_.data();
}

using RowMethod = java_sql_ResultSet::RowMethod;

// Here and in the getters below, the enumerator takes the place of the name and signature, and the
// template argument must agree with the return type listed for it in RowMethodIds.
bool JavaResultRow::next() { return Run<jboolean>(RowMethod::Next) == JNI_TRUE; }

// As in JDBC itself, this refers to the last column read, so it must come directly after the
// getter of a primitive.
bool JavaResultRow::wasNull() { return Run<jboolean>(RowMethod::WasNull) == JNI_TRUE; }

bool JavaResultRow::getBoolean(jint column) {
  return Run<jboolean>(RowMethod::GetBoolean, column) == JNI_TRUE;
}

jshort JavaResultRow::getShort(jint column) { return Run<jshort>(RowMethod::GetShort, column); }

jint JavaResultRow::getInt(jint column) { return Run<jint>(RowMethod::GetInt, column); }

jlong JavaResultRow::getLong(jint column) { return Run<jlong>(RowMethod::GetLong, column); }

jfloat JavaResultRow::getFloat(jint column) { return Run<jfloat>(RowMethod::GetFloat, column); }

jdouble JavaResultRow::getDouble(jint column) { return Run<jdouble>(RowMethod::GetDouble, column); }

// Tells NULL apart by its result: false leaves the text as it was, true means that it has been
// filled, possibly with an empty string.
bool JavaResultRow::getString(jint column, wum::OUString& text) {
  const jobject value = Run<jobject>(RowMethod::GetString, column);
  if (!value) return false;
  call_.Text(static_cast<jstring>(value), text);
  // The row reuses one call object for many reads, so each Java object is given up as soon as it
  // has been used. Otherwise local references would pile up column by column over a long result.
  call_.Drop(value);
  return true;
}

// Reads the column as a BigDecimal and lets Java turn it into a double, so 12.50 becomes 12.5.
// Values with more than about 17 significant digits are rounded, and one too large for a double
// becomes infinity.
bool JavaResultRow::getDecimal(jint column, jdouble& value) {
  static constinit const JavaMethod kDoubleValue{"doubleValue", "()D"};
  const jobject decimal = Run<jobject>(RowMethod::GetBigDecimal, column);
  if (!decimal) return false;
  value = call_.Run<jdouble>(java_math_BigDecimal::theClass, kDoubleValue, decimal);
  call_.Drop(decimal);
  return true;
}

// Copies the wanted parts of a Java date into the fields and then gives up the reference, so the
// caller must not use the object afterwards. The numbers stay in Java's form: 15 March 2024 gives
// year 124, month 2, date 15.
void JavaResultRow::Fields(jobject date, bool day, bool time, Calendar& fields) {
  static constinit const JavaMethod kYear{"getYear", "()I"};
  static constinit const JavaMethod kMonth{"getMonth", "()I"};
  static constinit const JavaMethod kDate{"getDate", "()I"};
  static constinit const JavaMethod kHours{"getHours", "()I"};
  static constinit const JavaMethod kMinutes{"getMinutes", "()I"};
  static constinit const JavaMethod kSeconds{"getSeconds", "()I"};
  // These getters are declared in java.util.Date, the common base of the three SQL types, so one
  // set of method entries serves them all.
  const JavaClass& type = java_util_Date::theClass;
  // The two flags are needed because the SQL types refuse the half they lack: java.sql.Time throws
  // when asked for a year, month or day, and java.sql.Date when asked for hours, minutes or
  // seconds. Fields not asked for keep their values.
  if (day) {
    fields.date = call_.Run<jint>(type, kDate, date);
    fields.month = call_.Run<jint>(type, kMonth, date);
    fields.year = call_.Run<jint>(type, kYear, date);
  }
  if (time) {
    fields.hours = call_.Run<jint>(type, kHours, date);
    fields.minutes = call_.Run<jint>(type, kMinutes, date);
    fields.seconds = call_.Run<jint>(type, kSeconds, date);
  }
  call_.Drop(date);
}

namespace {

/// Java dates count years from 1900 and months from 0.
constexpr jint kJavaYearBase = 1900;

// Brings a Moment into the numbering that Fields delivers, so callers need not know which way a
// value was read. Year 2024, month 3, day 15 becomes 124, 2 and 15. The time fields are copied in
// either case, also for a read that wanted only the date.
void TakeMoment(const javatime::Moment& moment, JavaResultRow::Calendar& fields) {
  fields.year = moment.year - kJavaYearBase;
  fields.month = moment.month - 1;
  fields.date = moment.day;
  fields.hours = moment.hours;
  fields.minutes = moment.minutes;
  fields.seconds = moment.seconds;
  fields.nanos = moment.nanos;
}

}  // namespace

// Tries to read the column through javatime and gives one of three answers: true for a value,
// false for NULL, and an empty optional when this way is not available and the caller has to use
// the java.sql getters.
std::optional<bool> JavaResultRow::ByJavaTime(jint column, bool withTime, Calendar& fields) {
  javatime::Moment moment;
  switch (javatime::ReadMoment(call_.Environment(), javatime::Source::ResultSet,
                               result_.GetObject(), column, withTime, moment)) {
    case javatime::Read::Value:
      TakeMoment(moment, fields);
      return true;
    case javatime::Read::Null:
      return false;
    case javatime::Read::Unavailable:
      break;
  }
  // Reached for Unavailable; the fields have not been touched, so the caller can start afresh.
  return std::nullopt;
}

bool JavaResultRow::getDate(jint column, Calendar& day) {
  // The condition tests whether the optional holds an answer, not whether that answer is true. A
  // NULL column therefore returns false here at once and is not read a second time.
  if (const std::optional<bool> read = ByJavaTime(column, false, day)) return *read;
  const jobject date = Run<jobject>(RowMethod::GetDate, column);
  if (!date) return false;
  // Asks for the day only, as the java.sql.Date object would throw on the time getters. Fields
  // also gives up the reference.
  Fields(date, true, false, day);
  return true;
}

// A quick test of whether fetching warnings is worth while. False is returned only when
// getWarnings ran without an exception and gave null; in any doubt the answer is true, and the
// caller then has to ask the connection in the ordinary way.
bool JavaResultRow::mayHaveWarning(const java_sql_Connection& connection) {
  static constinit const JavaMethod kGetWarnings{"getWarnings", "()Ljava/sql/SQLWarning;"};
  JNIEnv* environment = call_.Environment();
  if (!environment || !connection.GetObject()) return true;
  // The class and the method id are fetched directly, without the usual Run, since a failure here
  // should leave no trace and only lead to true.
  const jclass type = java_sql_Connection::theClass.Get(environment);
  const jmethodID id = type ? kGetWarnings.Get(environment, type) : nullptr;
  if (!id) {
    // The ordinary way finds the same failure and keeps it out of the status.
    WqWrapper::ClearException(environment);
    return true;
  }
  // Called straight through JNI so that an exception can be checked and cleared on the spot. The
  // connection is known to have an object from the test at the top.
  const jobject warning = environment->CallObjectMethod(connection.GetObject(), id);
  if (environment->ExceptionCheck()) {
    environment->ExceptionClear();
    return true;
  }
  if (!warning) return false;
  // Only the existence of the warning matters, so the reference is given up unread.
  call_.Drop(warning);
  return true;
}

// Reads through java.sql.Time without trying javatime first. Only hours, minutes and seconds are
// set; the date fields and nanos keep what the caller put there.
bool JavaResultRow::getTime(jint column, Calendar& time) {
  const jobject clock = Run<jobject>(RowMethod::GetTime, column);
  if (!clock) return false;
  Fields(clock, false, true, time);
  return true;
}

// Tries javatime first, as getDate does, but with the time of day included. The fallback needs two
// steps because the fraction of a second is not among the getters of java.util.Date.
bool JavaResultRow::getTimestamp(jint column, Calendar& stamp) {
  if (const std::optional<bool> read = ByJavaTime(column, true, stamp)) return *read;
  static constinit const JavaMethod kNanos{"getNanos", "()I"};
  const jobject moment = Run<jobject>(RowMethod::GetTimestamp, column);
  if (!moment) return false;
  // Must come before Fields, which gives up the reference. The number is the whole fraction of the
  // second, not just what lies below a millisecond: .123 seconds gives 123000000.
  stamp.nanos = call_.Run<jint>(java_sql_Timestamp::theClass, kNanos, moment);
  Fields(moment, true, true, stamp);
  return true;
}

// Valid column numbers for the questions below run from 1 up to and including this count.
jint java_sql_ResultSetMetaData::getColumnCount() const {
  KYR_METHOD("getColumnCount", "()I");
  return Call<jint>(theClass, kMethod);
}

// The answer is a java.sql.Types code, such as 4 for INTEGER or 12 for VARCHAR, which tells a
// caller which getter of the result set suits the column.
jint java_sql_ResultSetMetaData::getColumnType(jint column) const {
  KYR_METHOD("getColumnType", "(I)I");
  return Call<jint>(theClass, kMethod, column);
}

// For a numeric column this is the number of digits in all and getScale those after the point, so
// DECIMAL(10,2) gives 10 here and 2 there.
jint java_sql_ResultSetMetaData::getPrecision(jint column) const {
  KYR_METHOD("getPrecision", "(I)I");
  return Call<jint>(theClass, kMethod, column);
}

jint java_sql_ResultSetMetaData::getScale(jint column) const {
  KYR_METHOD("getScale", "(I)I");
  return Call<jint>(theClass, kMethod, column);
}

// Counts characters needed to show a value, not bytes of storage.
jint java_sql_ResultSetMetaData::getColumnDisplaySize(jint column) const {
  KYR_METHOD("getColumnDisplaySize", "(I)I");
  return Call<jint>(theClass, kMethod, column);
}

// Returns a number because there are three answers: 0 for no NULLs, 1 for NULLs allowed and 2 for
// not known. Treating it as a bool would turn not known into allowed.
jint java_sql_ResultSetMetaData::isNullable(jint column) const {
  KYR_METHOD("isNullable", "(I)I");
  return Call<jint>(theClass, kMethod, column);
}

bool java_sql_ResultSetMetaData::isCurrency(jint column) const {
  KYR_METHOD("isCurrency", "(I)Z");
  return Call<jboolean>(theClass, kMethod, column) == JNI_TRUE;
}

bool java_sql_ResultSetMetaData::isAutoIncrement(jint column) const {
  KYR_METHOD("isAutoIncrement", "(I)Z");
  return Call<jboolean>(theClass, kMethod, column) == JNI_TRUE;
}

// Says whether the column can be used in a WHERE clause.
bool java_sql_ResultSetMetaData::isSearchable(jint column) const {
  KYR_METHOD("isSearchable", "(I)Z");
  return Call<jboolean>(theClass, kMethod, column) == JNI_TRUE;
}

bool java_sql_ResultSetMetaData::isReadOnly(jint column) const {
  KYR_METHOD("isReadOnly", "(I)Z");
  return Call<jboolean>(theClass, kMethod, column) == JNI_TRUE;
}

// The label is the alias given with AS in the query; without one, drivers normally return the
// column's name.
String java_sql_ResultSetMetaData::getColumnLabel(jint column) const {
  KYR_METHOD("getColumnLabel", "(I)Ljava/lang/String;");
  return CallText(theClass, kMethod, column);
}

// Values and exceptions

java_sql_Date::java_sql_Date(jint year, jint month, jint day) {
  // This Java constructor counts years from 1900 and months from 0, and the arguments go to it
  // unchanged. The caller must convert first: 15 March 2024 is passed as 124, 2, 15.
  static constinit const JavaMethod kMethod{"<init>", "(III)V"};
  JavaCall call;
  // New makes the Java object and saveRef ties it to this handle, from which GetObject later
  // supplies it to setDate.
  saveRef(call.Environment(), call.New(theClass, kMethod, year, month, day));
}

// Holds a time of day without a date, with hours from 0 to 23. The three ints have the same
// signature as for a date, so the class alone decides what they mean.
java_sql_Time::java_sql_Time(jint hours, jint minutes, jint seconds) {
  static constinit const JavaMethod kMethod{"<init>", "(III)V"};
  JavaCall call;
  saveRef(call.Environment(), call.New(theClass, kMethod, hours, minutes, seconds));
}

// Year and month follow the same rule as for java_sql_Date. The nanos must lie between 0 and
// 999999999, or Java throws an IllegalArgumentException; half a second is 500000000.
java_sql_Timestamp::java_sql_Timestamp(jint year, jint month, jint day, jint hours, jint minutes,
                                       jint seconds, jint nanos) {
  static constinit const JavaMethod kMethod{"<init>", "(IIIIIII)V"};
  JavaCall call;
  saveRef(call.Environment(),
          call.New(theClass, kMethod, year, month, day, hours, minutes, seconds, nanos));
}

// Gives the complete fraction of the second, including the milliseconds, in the same unit as the
// constructor's last argument.
jint java_sql_Timestamp::getNanos() const {
  KYR_METHOD("getNanos", "()I");
  return Call<jint>(theClass, kMethod);
}

// A five-character code from the SQL standard or X/Open, whose first two characters give the class
// of the error; it suits decisions that should hold across databases.
String java_sql_SQLException::getSQLState() const {
  KYR_METHOD("getSQLState", "()Ljava/lang/String;");
  return CallText(theClass, kMethod);
}

// The number is the database vendor's own, so it has a meaning only together with the product in
// use.
jint java_sql_SQLException::getErrorCode() const {
  KYR_METHOD("getErrorCode", "()I");
  return Call<jint>(theClass, kMethod);
}

}  // namespace kyr
