/*
 * Carries an engine connection over a JDBC driver, using wrappers around Java objects. OpenImpl
 * loads the driver class, connects, and then reads limits, naming rules and catalog or schema
 * usage from the driver's metadata; the name patterns, table listing and capability answers build
 * on what it found. Java exceptions reach the engine through KyrJDBCCursor::SetStatus, so Java
 * calls are followed by CheckJava, or by a local status where the connection's own must stay
 * untouched. Commit relies on a flag that failed statements set outside auto-commit.
 */
#include "kyr/drivers/jdbc/connection.h"

#include <algorithm>
#include <optional>
#include <span>

#include "kyr/cursor/row.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/drivers/jdbc/cursor.h"
#include "kyr/drivers/jdbc/java/lang.h"
#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "kyr/drivers/jdbc/java/sql_exception.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/java/sql_statement.h"
#include "kyr/drivers/jdbc/metadata.h"
#include "kyr/drivers/jdbc/table.h"
#include "kyr/drivers/jdbc/types.h"
#include "kyr/engine/column.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Flag = java_sql_DatabaseMetaData::Flag;
using Number = java_sql_DatabaseMetaData::Number;
using Text = java_sql_DatabaseMetaData::Text;

/// The usage bits and the question that sets each, for catalogs and for schemas.
struct UsageQuestion {
  NameUsage usage;
  Flag catalogs;
  Flag schemas;
};
constexpr UsageQuestion kUsageQuestions[] = {
    {NameUsage::DataManipulation, Flag::supportsCatalogsInDataManipulation,
     Flag::supportsSchemasInDataManipulation},
    {NameUsage::IndexDefinitions, Flag::supportsCatalogsInIndexDefinitions,
     Flag::supportsSchemasInIndexDefinitions},
    {NameUsage::TableDefinitions, Flag::supportsCatalogsInTableDefinitions,
     Flag::supportsSchemasInTableDefinitions},
    {NameUsage::ProcedureCalls, Flag::supportsCatalogsInProcedureCalls,
     Flag::supportsSchemasInProcedureCalls},
    {NameUsage::PrivilegeDefinitions, Flag::supportsCatalogsInPrivilegeDefinitions,
     Flag::supportsSchemasInPrivilegeDefinitions},
};

constexpr std::uint32_t Bit(NameUsage usage) { return static_cast<std::uint32_t>(usage); }

/// The Java isolation level of an engine level.
jint JavaIsolation(KyrIsolationLevel level) {
  // The switch has no default, so a compiler can warn when a level is added without a mapping.
  // None, like any value outside the enumeration, ends at TRANSACTION_NONE.
  switch (level) {
    case KyrIsolationLevel::ReadUncommitted:
      return java_sql_Connection::TRANSACTION_READ_UNCOMMITTED;
    case KyrIsolationLevel::ReadCommitted:
      return java_sql_Connection::TRANSACTION_READ_COMMITTED;
    case KyrIsolationLevel::RepeatableRead:
      return java_sql_Connection::TRANSACTION_REPEATABLE_READ;
    case KyrIsolationLevel::Serializable:
      return java_sql_Connection::TRANSACTION_SERIALIZABLE;
    case KyrIsolationLevel::None:
      break;
  }
  return java_sql_Connection::TRANSACTION_NONE;
}

String WithoutLeadingBlanks(const String& text) {
  // A text of blanks alone has no start position, and substr with npos would throw, hence the
  // separate case. JDBC drivers answer a single blank when they cannot quote identifiers, and
  // ReadNaming needs that to become empty.
  const std::size_t start = text.find_first_not_of(' ');
  return start == String::npos ? String() : text.substr(start);
}

String WithoutTrailingBlanks(String text) {
  // "ab  " has its last non-blank at 1, so erasing starts at 2. For a text of blanks alone the
  // search gives npos, which wraps to 0 when 1 is added, and everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

/// The columns of a type-information row.
enum TypeInfoColumn : jint {
  // JDBC counts result columns from 1 and fixes their order for getTypeInfo. The gaps at 8, 10 and
  // 13 are columns that FillTypeList does not read.
  kTypeName = 1,
  kDataType = 2,
  kPrecision = 3,
  kLiteralPrefix = 4,
  kLiteralSuffix = 5,
  kCreateParams = 6,
  kNullable = 7,
  kSearchable = 9,
  kFixedPrecScale = 11,
  kAutoIncrement = 12,
  kMinimumScale = 14,
  kMaximumScale = 15,
};

// JDBC also has an answer for "not known", 2, which therefore counts as not nullable.
constexpr jshort kTypeNullable = 1;

/// The columns of a table row of the catalog.
constexpr std::uint16_t kTableCatalogColumn = 1;
constexpr std::uint16_t kTableSchemaColumn = 2;

/// The capabilities that the engine's enumeration leaves unnamed.
enum class MoreCapability : std::uint8_t {
  // These numbers share one switch in IsCapableImpl with those of KyrCapability, which is why both
  // enumerations go through Id. A number used in both would be a duplicate case there and would
  // not compile.
  NotReadOnly = 0,
  NotReadOnlyToo = 2,
  Views = 3,
  Transactions = 6,
  TransactionsToo = 7,
  OuterJoins = 13,
  Always = 14,
};

constexpr std::uint8_t Id(KyrCapability capability) {
  return static_cast<std::uint8_t>(capability);
}
constexpr std::uint8_t Id(MoreCapability capability) {
  return static_cast<std::uint8_t>(capability);
}

/// The cursor types of the connection's own catalog cursors.
constexpr KyrCursorType kProbeCursor = 1;
constexpr KyrCursorType kTableNamesCursor = 2;

/// The UTF-8 text of a catalog value.
String TextOf(const XaqAny& value) {
  return value.getTypeClass() == TypeClass::String
             ? OUStringToString(value.getString(), TextEncoding::System)
             : String();
}

bool IsEmptyText(const XaqAny& value) {
  return !value.hasValue() ||
         (value.getTypeClass() == TypeClass::String && value.getString().empty());
}

/// Whether a type of that kind takes a length, or a precision and scale, in a definition.
bool TakesPrecision(KyrDatabaseType type) {
  return type == KyrDatabaseType::Char || type == KyrDatabaseType::VarChar ||
         type == KyrDatabaseType::Numeric || type == KyrDatabaseType::Decimal;
}

/// Some databases list no create parameters and name their own internal types first (a
/// one-character "char", an identifier type "name"): of the types that take a precision, those
/// that state one come first, and they take their length, or precision and scale.
void PreferStatedPrecisions(KyrTypeInfoList& types) {
  // A precision of 0 or 1 is taken as no real statement of size.
  const auto vague = [](const std::unique_ptr<KyrTypeInfo>& info) {
    return TakesPrecision(info->type) && info->precision <= 1;
  };
  // The partition is stable, so the driver's own order survives within both groups; types that
  // take no precision stay in the front group.
  std::stable_partition(types.begin(), types.end(),
                        [&](const std::unique_ptr<KyrTypeInfo>& info) { return !vague(info); });
  for (const auto& info : types) {
    // A VarChar with precision 255 and no parameters gets "length", and a Decimal with precision
    // 31 gets "precision,scale". A Char with precision 1 is left alone, as is an entry whose
    // parameters the driver did list.
    if (vague(info) || !TakesPrecision(info->type) || !info->createParameters.empty()) continue;
    const bool numeric =
        info->type == KyrDatabaseType::Numeric || info->type == KyrDatabaseType::Decimal;
    info->createParameters = numeric ? "precision,scale" : "length";
  }
}

}  // namespace

KYR_DEFINE_TYPE(KyrJDBCConnection)

KyrJDBCConnection::KyrJDBCConnection(KyrEnvironment* environment, const String& connect)
    : KyrConnection(environment, connect) {}

KyrJDBCConnection::KyrJDBCConnection(KyrEnvironment* environment, const KyrJDBCConnection& other)
    : KyrConnection(environment, other) {}

KyrJDBCConnection::~KyrJDBCConnection() {
  // A connection that goes without being closed must not leave its database in use.
  if (!connection_) return;
  // Closing can throw in Java, and a destructor has nobody to tell, so the exception is taken into
  // a status that is dropped instead of staying behind for the next caller on this thread.
  if (!connection_->isClosed()) connection_->close();
  KyrStatus ignored;
  KyrJDBCCursor::SetStatus(ignored, nullptr);
}

String KyrJDBCConnection::SearchPattern(const String& name) const {
  if (searchEscape_.empty()) return name;
  String pattern;
  // With the escape "\", the name A_B becomes A\_B, so '_' matches only itself. An escape inside
  // the name is doubled and skipped as a whole, since it may be longer than one character. Without
  // an escape string the name goes out unchanged, and its '_' and '%' still act as wildcards.
  for (std::size_t i = 0; i < name.size();) {
    if (name.compare(i, searchEscape_.size(), searchEscape_) == 0) {
      pattern += searchEscape_ + searchEscape_;
      i += searchEscape_.size();
      continue;
    }
    if (name[i] == '_' || name[i] == '%') pattern += searchEscape_;
    pattern += name[i++];
  }
  return pattern;
}

void KyrJDBCConnection::CheckJava() { KyrJDBCCursor::SetStatus(Status(), connection_.get()); }

String KyrJDBCConnection::ServerNames(KyrStatus&, KyrEnvironment*) {
  String names;
  KyrStatus ignored;
  std::unique_ptr<java_util_Enumeration> drivers(java_sql_DriverManager::getDrivers());
  KyrJDBCCursor::SetStatus(ignored, nullptr);
  // The result is a list of class names, each followed by ';'. Exceptions are taken away after the
  // Java calls because JNI does not allow ordinary calls while one is pending. A missing driver
  // object ends the loop, whereas a missing class only skips that driver.
  while (drivers && drivers->hasMoreElements()) {
    std::unique_ptr<java_lang_Object> driver(drivers->nextElement());
    KyrJDBCCursor::SetStatus(ignored, nullptr);
    if (!driver) break;
    std::unique_ptr<java_lang_Class> type(driver->getClass());
    KyrJDBCCursor::SetStatus(ignored, nullptr);
    if (!type) continue;
    names += type->getName() + ";";
    KyrJDBCCursor::SetStatus(ignored, nullptr);
  }
  KyrJDBCCursor::SetStatus(ignored, nullptr);
  return names;
}

bool KyrJDBCConnection::OpenImpl() {
  // The thread must be attached to the Java VM before any wrapper is used. Only a missing VM, a
  // driver class that does not load or a failed connect makes the open fail; trouble met later
  // stays in the status while the result is still true.
  PmvThreadAttach attach;
  if (!attach) {
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, KyrResId(KyrMessage::NoJavaVm), 0,
                 {});
    return false;
  }
  // The status routine tells exceptions apart by these classes.
  java_sql_SQLException::getMyClass();
  java_lang_Throwable::getMyClass();
  if (!LoadDriverClass() || !Connect()) return false;
  statementLimit_ = metaData_->Ask(Number::getMaxStatements);
  CheckJava();
  if (Status().IsSuccess() && !metaData_->Ask(Flag::usesLocalFiles)) ReadNameUsage();
  // This reads the catalog separator only if the usage bits allow catalogs, so it has to come
  // after ReadNameUsage.
  ReadNaming();
  SetOpenBit(true);
  // Making the probe's cursor resets the status, which may hold what the open met.
  const KyrStatus beforeProbe = Status();
  ProbeNameUsage();
  if (!beforeProbe.IsSuccess()) Status() = beforeProbe;
  // ReadNaming has already set the driver's current catalog. If the probe then found that catalogs
  // are not used, that name must go again.
  if (catalogUsage_ == 0) SetCurrentCatalog({});
  SetExtraNameCharacters(metaData_->Ask(Text::getExtraNameCharacters));
  CheckJava();
  MakeTableNameMap();
  return true;
}

bool KyrJDBCConnection::LoadDriverClass() {
  const String driverClass = OptionValue("JDBCDRV");
  std::unique_ptr<java_lang_Class> loaded(java_lang_Class::forName(&driverClass));
  CheckJava();
  if (loaded) return true;
  // forName can fail in two ways: by an exception, which CheckJava has already turned into a
  // status, or by giving nothing back without one. Only the second needs a message made here, so
  // that a false result does not come with a clean status.
  if (Status().IsSuccess()) {
    String message = KyrResId(KyrMessage::JdbcDriverNotLoaded);
    SearchAndReplace(message, "%1", driverClass);
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0, {});
  }
  return false;
}

bool KyrJDBCConnection::Connect() {
  const String password = OptionValue("PWD");
  const String user = OptionValue("UID");
  const String url = OptionValue("URL");
  SetUser(user);
  // DriverManager holds the login timeout for the whole Java VM, so this value also applies to
  // later connections made through it elsewhere.
  if (KyrEnvironment* environment = GetEnvironment())
    java_sql_DriverManager::setLoginTimeout(environment->loginTimeout);
  // A connection opened before, and closed since, is replaced.
  metaData_.reset();
  connection_.reset(java_sql_DriverManager::getConnection(url, user, password));
  CheckJava();
  if (!connection_) {
    if (Status().IsSuccess())
      Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError,
                   KyrResId(KyrMessage::JdbcConnectFailed), 0, {});
    return false;
  }
  metaData_.reset(connection_->getMetaData());
  CheckJava();
  // The rest of the open uses metaData_ without testing it, so a connection that yields no
  // metadata is closed and given up here.
  if (!metaData_) {
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    connection_->close();
    KyrJDBCCursor::SetStatus(Status(), nullptr);
    connection_.reset();
    return false;
  }
  return true;
}

// Both masks are rebuilt from nothing, one bit per usage. If a driver allows schemas in data
// manipulation and table definitions only, schemaUsage_ holds just those two bits.
void KyrJDBCConnection::ReadNameUsage() {
  catalogUsage_ = 0;
  schemaUsage_ = 0;
  for (const UsageQuestion& question : kUsageQuestions) {
    if (metaData_->Ask(question.catalogs)) catalogUsage_ |= Bit(question.usage);
    if (metaData_->Ask(question.schemas)) schemaUsage_ |= Bit(question.usage);
  }
  CheckJava();
}

void KyrJDBCConnection::ReadNaming() {
  if (catalogUsage_ & Bit(NameUsage::DataManipulation)) {
    const String separator = metaData_->Ask(Text::getCatalogSeparator);
    CheckJava();
    // The engine keeps a single character for the separator, and likewise for the quote below, so
    // longer answers are cut to their first one.
    if (!separator.empty()) SetCatalogSeparator(separator[0]);
  }
  const String quote = WithoutLeadingBlanks(metaData_->Ask(Text::getIdentifierQuoteString));
  CheckJava();
  SetIdentifierQuote(quote.empty() ? '\0' : quote[0]);
  SetCurrentCatalog(connection_->getCatalog());
  CheckJava();
  searchEscape_ = metaData_->Ask(Text::getSearchStringEscape);
  CheckJava();

  struct CaseQuestion {
    Flag question;
    IdentifierCase answer;
  };
  static constexpr CaseQuestion kQuoted[] = {
      {Flag::storesUpperCaseQuotedIdentifiers, IdentifierCase::Upper},
      {Flag::storesLowerCaseQuotedIdentifiers, IdentifierCase::Lower},
      {Flag::storesMixedCaseQuotedIdentifiers, IdentifierCase::Mixed}};
  static constexpr CaseQuestion kUnquoted[] = {
      {Flag::storesUpperCaseIdentifiers, IdentifierCase::Upper},
      {Flag::storesLowerCaseIdentifiers, IdentifierCase::Lower},
      {Flag::storesMixedCaseQuotedIdentifiers, IdentifierCase::Mixed},
      {Flag::storesMixedCaseIdentifiers, IdentifierCase::Mixed}};
  IdentifierCase identifierCase = IdentifierCase::CaseSensitive;
  // How names are stored can differ between quoted and unquoted ones. With a quote character the
  // quoted questions count, otherwise the unquoted ones. The first yes decides, so the order of
  // the entries matters, and without any yes the names are treated as case-sensitive.
  const std::span<const CaseQuestion> tests = quote.empty()
                                                  ? std::span<const CaseQuestion>(kUnquoted)
                                                  : std::span<const CaseQuestion>(kQuoted);
  for (const CaseQuestion& test : tests) {
    if (metaData_->Ask(test.question)) {
      identifierCase = test.answer;
      break;
    }
  }
  SetIdentifierCase(identifierCase);
  CheckJava();
}

// Drivers may claim catalogs or schemas that their table rows leave blank. One row of a real table
// listing is checked against the claims, and a blank column clears the whole mask, not just the
// data manipulation bit. Where there is no table to look at, the claims stand.
void KyrJDBCConnection::ProbeNameUsage() {
  const catalog::CatalogCursor<KyrJDBCCursor> holder(*this, kProbeCursor);
  KyrJDBCCursor* cursor = holder.get();
  if (!cursor) return;
  const String anyName = "%";
  cursor->OpenTables(nullptr, nullptr, &anyName, "TABLE");
  if (cursor->IsBOF() || cursor->IsEOF()) return;
  const ODbRow* row = cursor->GetCurrentRow();
  if (!row) return;
  if (catalogUsage_ & Bit(NameUsage::DataManipulation)) {
    if (IsEmptyText(row->getValue(kTableCatalogColumn))) catalogUsage_ = 0;
    if (metaData_->Ask(Text::getCatalogTerm).empty()) catalogUsage_ = 0;
    CheckJava();
  }
  if ((schemaUsage_ & Bit(NameUsage::DataManipulation)) &&
      IsEmptyText(row->getValue(kTableSchemaColumn)))
    schemaUsage_ = 0;
}

// Both Java objects are released even when closing reports an error, so a false result still
// leaves the connection unusable until it is opened again. The check before close() takes up what
// isClosed() may have thrown.
bool KyrJDBCConnection::CloseImpl() {
  if (connection_ && !connection_->isClosed()) {
    CheckJava();
    connection_->close();
  }
  CheckJava();
  // A closed connection stays listed until it is removed; what its Java objects hold (an
  // embedded database, whole) must not stay with it.
  metaData_.reset();
  connection_.reset();
  return Status().IsSuccess();
}

void KyrJDBCConnection::SetAutoCommit(bool on) {
  // A local status is used so that a successful switch leaves an earlier message on the connection
  // alone. The engine's own bit follows only once Java has accepted the change; without a Java
  // connection nothing changes.
  KyrStatus status;
  if (connection_) connection_->setAutoCommit(on);
  KyrJDBCCursor::SetStatus(status, connection_.get());
  if (!status.IsSuccess()) {
    Status() = status;
  } else if (connection_) {
    SetAutoCommitBit(on);
  }
}

bool KyrJDBCConnection::CommitImpl() {
  // A database whose failed statements abort the transaction may take the commit as a
  // rollback and say nothing.
  const bool failed = statementFailed_;
  statementFailed_ = false;
  // The flag is cleared whatever the outcome, since the transaction ends here. The check for an
  // aborted transaction sends a statement of its own, so it is made only after a failure.
  // CheckJava then reports the exception that the check put back, and errors from the rollback are
  // dropped so as not to hide it.
  if (connection_ && failed && TransactionIsAborted()) {
    CheckJava();
    connection_->rollback();
    KyrStatus ignored;
    KyrJDBCCursor::SetStatus(ignored, connection_.get());
    return false;
  }
  if (connection_) connection_->commit();
  CheckJava();
  return Status().IsSuccess();
}

bool KyrJDBCConnection::RollbackImpl() {
  statementFailed_ = false;
  if (connection_) connection_->rollback();
  CheckJava();
  return Status().IsSuccess();
}

void KyrJDBCConnection::StatementFailed() {
  // Under auto-commit a failed statement has no later commit to spoil, so it is not remembered.
  if (!IsAutoCommit()) statementFailed_ = true;
}

bool KyrJDBCConnection::HasSavepoints() const {
  if (!metaData_) return false;
  const bool answer = metaData_->Ask(Flag::supportsSavepoints);
  // The question is asked from a const method and its failure is no error of the connection: an
  // exception just counts as no savepoints.
  KyrStatus status;
  KyrJDBCCursor::SetStatus(status, connection_.get());
  return answer && status.IsSuccess();
}

namespace {

constexpr const char* kTentativeSavepoint = "kyr_tentative";
constexpr const char* kCommitSavepoint = "kyr_commit";

}  // namespace

// Runs a statement that may fail without spoiling the open transaction. Under auto-commit, or
// without savepoints, it is an ordinary execute. Otherwise a failure is rolled back to the
// savepoint and statementFailed_ returns to its earlier value, so a later commit is not suspected
// because of it. If the rollback fails too, the flag stays as the failure left it.
bool KyrJDBCConnection::ExecuteTentatively(const String& sql) {
  if (IsAutoCommit() || !HasSavepoints()) return ExecuteSQL(sql);
  if (!ExecuteSQL(String("SAVEPOINT ") + kTentativeSavepoint)) return false;
  const bool failedBefore = statementFailed_;
  if (ExecuteSQL(sql)) return true;
  // The rollback below goes through ExecuteSQL as well and can change the status, so the caller's
  // real error is kept aside and put back.
  const KyrStatus failure = Status();
  // What the savepoint took back has cost the transaction nothing.
  if (ExecuteSQL(String("ROLLBACK TO SAVEPOINT ") + kTentativeSavepoint))
    statementFailed_ = failedBefore;
  Status() = failure;
  return false;
}

// Finds out whether the database has given up the transaction by trying to set a savepoint in it.
// If that works, the transaction is alive. If it throws, the SQLSTATE decides: PostgreSQL's 25P02
// begins with "25" and means aborted, while 0A000, a feature not supported, does not, so a
// database without savepoints is not mistaken for one.
bool KyrJDBCConnection::TransactionIsAborted() {
  PmvThreadAttach attach;
  JNIEnv* environment = attach.GetEnvironment();
  if (!environment) return false;
  std::unique_ptr<java_sql_Statement> statement(connection_->createStatement());
  if (statement) {
    statement->execute(String("SAVEPOINT ") + kCommitSavepoint);
    statement->close();
  }
  // The exception comes as a global reference that this method owns and must delete on the way
  // out, after any use of it.
  jthrowable thrown = WqWrapper::TakeException(environment);
  if (!thrown) return false;
  jclass sqlException = java_sql_SQLException::getMyClass();
  bool aborted = false;
  if (sqlException && environment->IsInstanceOf(thrown, sqlException)) {
    const String state = java_sql_SQLException(environment, thrown).getSQLState();
    aborted = state.starts_with("25") || state.starts_with("40");
  }
  WqWrapper::ClearException(environment);
  if (aborted) {
    // Back into the thread's slot, for the status routine to report.
    environment->Throw(thrown);
    WqWrapper::CatchException(environment);
  }
  environment->DeleteGlobalRef(thrown);
  return aborted;
}

void KyrJDBCConnection::SetIsolationLevelImpl(KyrIsolationLevel level) {
  if (!connection_) {
    Status().Set(KyrStatusCode::Error);
    return;
  }
  // As with auto-commit, the outcome is judged on a local status, so an older message on the
  // connection cannot make an accepted level look refused.
  KyrStatus status;
  connection_->setTransactionIsolation(JavaIsolation(level));
  KyrJDBCCursor::SetStatus(status, connection_.get());
  // A level that the database refused is not the connection's.
  if (status.IsSuccess()) {
    SetIsolationLevelField(level);
  } else {
    Status() = status;
  }
}

bool KyrJDBCConnection::HasViews(KyrStatus& status) const {
  std::unique_ptr<java_sql_ResultSet> types(metaData_->getTableTypes());
  bool found = false;
  // The search ends at the first VIEW, compared without regard to case, or at the first Java
  // failure, which the caller sees in status.
  while (types && !found && status.IsSuccess() && types->next()) {
    KyrJDBCCursor::SetStatus(status, connection_.get());
    found = EqualsIgnoreCase(types->getString(1), "VIEW");
    KyrJDBCCursor::SetStatus(status, connection_.get());
  }
  return found;
}

bool KyrJDBCConnection::IsCapableImpl(KyrCapability capability) const {
  if (!connection_ || !metaData_) return false;
  // Capabilities are asked often and must not disturb the connection's status. Whatever Java
  // throws in any branch lands in this local one and turns the answer into false, as does a
  // capability without a case.
  KyrStatus status;
  bool answer = false;
  switch (Id(capability)) {
    case Id(MoreCapability::NotReadOnly):
    case Id(MoreCapability::NotReadOnlyToo):
    case Id(KyrCapability::Writable):
      answer = !connection_->isReadOnly();
      break;
    case Id(KyrCapability::AlterTable):
      // Both halves are needed: a driver that can add columns but not drop them is reported as
      // unable to alter tables.
      answer = metaData_->Ask(Flag::supportsAlterTableWithAddColumn) &&
               metaData_->Ask(Flag::supportsAlterTableWithDropColumn);
      break;
    case Id(MoreCapability::Views):
      answer = HasViews(status);
      break;
    case Id(KyrCapability::IndexStatistics):
    case Id(KyrCapability::PrimaryKeys):
      answer = metaData_->Ask(Flag::supportsANSI92EntryLevelSQL);
      break;
    case Id(MoreCapability::Transactions):
    case Id(MoreCapability::TransactionsToo):
      answer = metaData_->Ask(Flag::supportsTransactions);
      break;
    case Id(KyrCapability::ReadUncommitted):
      answer = metaData_->supportsTransactionIsolationLevel(
          java_sql_Connection::TRANSACTION_READ_UNCOMMITTED);
      break;
    case Id(KyrCapability::ReadCommitted):
      answer = metaData_->supportsTransactionIsolationLevel(
          java_sql_Connection::TRANSACTION_READ_COMMITTED);
      break;
    case Id(KyrCapability::RepeatableRead):
      answer = metaData_->supportsTransactionIsolationLevel(
          java_sql_Connection::TRANSACTION_REPEATABLE_READ);
      break;
    case Id(KyrCapability::Serializable):
      answer = metaData_->supportsTransactionIsolationLevel(
          java_sql_Connection::TRANSACTION_SERIALIZABLE);
      break;
    case Id(MoreCapability::OuterJoins):
      answer = metaData_->Ask(Flag::supportsOuterJoins);
      break;
    case Id(KyrCapability::ForeignKeys):
      answer = metaData_->Ask(Flag::supportsIntegrityEnhancementFacility);
      break;
    case Id(MoreCapability::Always):
    case Id(KyrCapability::BulkInsert):
    case Id(KyrCapability::Feature23):
      answer = true;
      break;
    default:
      break;
  }
  KyrJDBCCursor::SetStatus(status, connection_.get());
  return answer && status.IsSuccess();
}

void KyrJDBCConnection::FillTypeList(KyrTypeInfoList& types) {
  // A warning that the open reported must not cost the connection its types.
  KyrStatus status;
  auto check = [&] { KyrJDBCCursor::SetStatus(status, connection_.get()); };
  std::unique_ptr<java_sql_ResultSet> result(metaData_ ? metaData_->getTypeInfo() : nullptr);
  check();
  // An exception in any column leaves status unsuccessful, so that row is not added and the loop
  // ends; types read before it stay in the list.
  while (result && status.IsSuccess() && result->next()) {
    auto info = std::make_unique<KyrTypeInfo>();
    info->typeName = WithoutTrailingBlanks(result->getString(kTypeName));
    info->type = javaTyp2KyrTyp(result->getInt(kDataType));
    info->precision = static_cast<std::uint32_t>(result->getInt(kPrecision));
    info->literalPrefix = result->getString(kLiteralPrefix);
    info->literalSuffix = result->getString(kLiteralSuffix);
    info->createParameters = result->getString(kCreateParams);
    info->flags.Set(TypeInfoFlag::Nullable, result->getShort(kNullable) == kTypeNullable);
    const jshort searchable = result->getShort(kSearchable);
    // An answer outside the known range is ignored, and the entry keeps its initial searchability.
    if (searchable >= kSearchNone && searchable <= kSearchAll) info->searchability = searchable;
    info->flags.Set(TypeInfoFlag::Currency, result->getBoolean(kFixedPrecScale));
    info->flags.Set(TypeInfoFlag::AutoIncrement, result->getBoolean(kAutoIncrement));
    info->minimumScale = static_cast<std::uint8_t>(result->getShort(kMinimumScale));
    info->maximumScale = static_cast<std::uint8_t>(result->getShort(kMaximumScale));
    check();
    if (status.IsSuccess()) types.push_back(std::move(info));
  }
  check();
  // Releasing the result set calls into Java again, so the status is checked on both sides of it.
  result.reset();
  check();
  PreferStatedPrecisions(types);
  if (!status.IsSuccess()) {
    Status() = status;
  } else if (types.empty()) {
    // A connection without any type could not define a column, so an empty list counts as an error
    // even though no call failed.
    Status().Set(KyrStatusCode::Error, "", KyrResId(KyrMessage::NoDataTypes), 0, {});
  }
}

void KyrJDBCConnection::FillTableNames(KyrStringStlMap* names) {
  constexpr std::uint16_t kNameColumn = 3;
  constexpr const char* kTypes[] = {"TABLE", "VIEW", "ALIAS", "SYNONYM"};
  const catalog::CatalogCursor<KyrJDBCCursor> holder(*this, kTableNamesCursor,
                                                     CursorOptions(CursorOption::ReadOnly));
  KyrJDBCCursor* cursor = holder.get();
  if (!cursor || !names) return;
  const String anyName = "%";
  // A null pattern means no restriction by schema, for databases where the masks say that schemas
  // are not used.
  const String* schemas = schemaUsage_ != 0 ? &anyName : nullptr;
  // Asking for one type at a time tells the loop what each row is without reading its type column.
  // The map holds false for views and true for the other three; a name found twice keeps the later
  // answer.
  for (const char* type : kTypes) {
    if (!Status().IsSuccess()) break;
    // A type that the database does not offer fails on the cursor alone; a list that could
    // not be read fails the listing.
    const bool offered = cursor->OpenTables(nullptr, schemas, &anyName, type);
    const bool catalogFirst = metaData_ && metaData_->Ask(Flag::isCatalogAtStart);
    CheckJava();
    // Closing the cursor clears the connection's status, so its failure is set after that.
    KyrStatus failure;
    if (offered && cursor->Status().IsError()) failure = cursor->Status();
    while (Status().IsSuccess() && failure.IsSuccess() && !cursor->IsBOF() && !cursor->IsEOF()) {
      const ODbRow& row = *cursor->GetCurrentRow();
      String name;
      // The key is put together as the engine writes names: catalog CAT with separator '.', schema
      // APP and table ORDERS give CAT.APP.ORDERS. A catalog that the database writes at the end is
      // left out, and so are parts without a value.
      if ((catalogUsage_ & Bit(NameUsage::DataManipulation)) && catalogFirst &&
          row.getValue(kTableCatalogColumn).hasValue())
        name = WithoutTrailingBlanks(TextOf(row.getValue(kTableCatalogColumn))) +
               GetCatalogSeparator();
      if (schemaUsage_ != 0 && row.getValue(kTableSchemaColumn).hasValue())
        name += WithoutTrailingBlanks(TextOf(row.getValue(kTableSchemaColumn))) + ".";
      if (row.getValue(kNameColumn).hasValue()) name += TextOf(row.getValue(kNameColumn));
      (*names)[WithoutTrailingBlanks(name)] = String(type) != "VIEW";
      // A failed fetch must not pass for the end of the list.
      if (!cursor->Move(KyrCursorPosition::Next, 1) && cursor->Status().IsError())
        failure = cursor->Status();
    }
    cursor->Close();
    // Set only now because of the Close above; the test at the top of the loop then stops the
    // remaining types.
    if (!failure.IsSuccess()) Status() = failure;
  }
}

namespace {

/// The exact numeric type that stands for the other where a database lists only one.
std::optional<KyrDatabaseType> OtherExactNumeric(KyrDatabaseType type) {
  if (type == KyrDatabaseType::Decimal) return KyrDatabaseType::Numeric;
  if (type == KyrDatabaseType::Numeric) return KyrDatabaseType::Decimal;
  return std::nullopt;
}

}  // namespace

const KyrTypeInfo* KyrJDBCConnection::GetColumnTypeInfo(const KyrColumn& column) const {
  // Both overloads try the type as given and only then its twin, so a Decimal column finds its
  // entry in a database that lists just Numeric. Other types have no twin and yield null.
  if (const KyrTypeInfo* info = KyrConnection::GetColumnTypeInfo(column)) return info;
  const std::optional<KyrDatabaseType> other = OtherExactNumeric(column.type);
  if (!other) return nullptr;
  // The lookup needs a whole column, so the type is exchanged on a clone and the caller's column
  // stays as it is. The base class is named in the second call, which keeps Decimal and Numeric
  // from sending each other round in circles.
  const ODbRef<KyrColumn> copy(column.Clone());
  copy->type = *other;
  return KyrConnection::GetColumnTypeInfo(*copy);
}

const KyrTypeInfo* KyrJDBCConnection::GetColumnTypeInfo(KyrDatabaseType type) const {
  if (const KyrTypeInfo* info = KyrConnection::GetColumnTypeInfo(type)) return info;
  const std::optional<KyrDatabaseType> other = OtherExactNumeric(type);
  return other ? KyrConnection::GetColumnTypeInfo(*other) : nullptr;
}

KyrTable* KyrJDBCConnection::CreateTableImpl() { return new KyrJDBCTable(this); }

KyrCursor* KyrJDBCConnection::CreateCursorImpl(KyrCursorType type, std::uint16_t options) {
  auto* cursor = new KyrJDBCCursor(this, type, options);
  // The count covers cursors from creation until RemoveChild, whether or not they are open in
  // between.
  ++openCursors_;
  return cursor;
}

void KyrJDBCConnection::RemoveChild(KyrObj* child) {
  // Tables and other children pass through here too, so the type is tested to keep the count in
  // step with CreateCursorImpl. This happens before the base class takes over the child.
  if (child && child->IsA(KyrCursor::StaticType())) --openCursors_;
  KyrConnection::RemoveChild(child);
}

XDatabaseDescriptor* KyrJDBCConnection::GetMetaDataImpl() { return new KyrJDBCMetaData(this); }

}  // namespace kyr
