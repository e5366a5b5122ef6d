/*
 * Runs one SQL statement through java.sql and reads its result forwards, one row per move. The
 * constructor picks the Java connection, preparing or opening makes a Java statement on it, and
 * Execute keeps either a result set or an update count; DescribeResult then builds the columns and
 * MoveImpl fetches the rows. Java failures stay pending on the thread until CheckJava moves them
 * into the cursor's status, so the steps test that status rather than return values. The statement
 * pointers are shared with a cancelling thread and are therefore exchanged under the cancel guard.
 */
#include "kyr/drivers/jdbc/cursor.h"

#include <cctype>

#include "kyr/drivers/jdbc/connection.h"
#include "kyr/drivers/jdbc/java/sql_connection.h"
#include "kyr/drivers/jdbc/java/sql_exception.h"
#include "kyr/drivers/jdbc/java/sql_meta_data.h"
#include "kyr/drivers/jdbc/java/sql_result_set.h"
#include "kyr/drivers/jdbc/java/sql_statement.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/meta_data.h"
#include "kyr/platform/sql/parse_node.h"

namespace kyr {
namespace {

/// Outer-join support that lets the joins stand (`MetaInfo::OuterJoins`).
constexpr std::int16_t kOuterJoinBits = 0x1 | 0x2;
/// The children of a parsed call escape: `{`, the call, `}`.
constexpr std::size_t kCallEscapeChildren = 3;

/// The texts of a Java exception or warning as a status: 13, the localized message in the
/// SQLSTATE field, the message (or a note and the exception's text when it has none), native
/// error 0, the exception's text as context.
void Record(KyrStatus& status, const java_lang_Throwable& thrown, bool substitute) {
  const String detail = thrown.toString();
  String message = thrown.getMessage();
  if (message.empty() && substitute)
    message = String(KyrResId(KyrMessage::JavaExceptionWithoutMessage)) + detail;
  status.Set(KyrStatusCode::Error, thrown.getLocalizedMessage(), message, 0, detail);
}

// An opening parenthesis counts as blank so that "(SELECT 1) UNION ..." is still recognised by its
// first word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '('; }

/// The first word of a statement in upper case, after blanks, line breaks and parentheses.
String FirstWord(const String& statement, std::size_t from = 0) {
  std::size_t start = from;
  while (start < statement.size() && IsBlank(statement[start])) ++start;
  std::size_t end = start;
  while (end < statement.size() && std::isalpha(static_cast<unsigned char>(statement[end]))) ++end;
  return ToUpper(statement.substr(start, end - start));
}

}  // namespace

KYR_DEFINE_TYPE(KyrJDBCCursor)

KyrJDBCCursor::KyrJDBCCursor(KyrJDBCConnection* connection, KyrCursorType type,
                             std::uint16_t options)
    : KyrCursor(connection, type, options),
      initialMaxRows_(GetMaxRows()),
      initialMaxFieldLength_(GetMaxFieldLength()) {
  const std::int32_t limit = connection->GetStatementLimit();
  // With a limit of 3, open counts of 0 to 2 use the shared connection, and a count of 3 opens a
  // separate one.
  if (limit == 0 || connection->GetOpenCursorCount() < limit) {
    javaConnection_ = connection->GetJAVAConnection();
  } else {
    ownConnection_.reset(java_sql_DriverManager::getConnection(connection->OptionValue("URL"),
                                                               connection->OptionValue("UID"),
                                                               connection->OptionValue("PWD")));
    SetStatus(Status(), connection->GetJAVAConnection());
    javaConnection_ = ownConnection_.get();
  }
  if (!javaConnection_)
    Status().Set(KyrStatusCode::Error, "", KyrResId(KyrMessage::NoJavaConnection), 0, {});
}

KyrJDBCCursor::~KyrJDBCCursor() { ReleaseJava(); }

// The Java objects go before the base class handles the removal. The destructor calls ReleaseJava
// again, which then finds only null pointers and closes nothing twice.
void KyrJDBCCursor::RemovingFromParent() {
  ReleaseJava();
  KyrCursor::RemovingFromParent();
}

void KyrJDBCCursor::ReleaseJava() {
  // Statements are closed before the connection they may have been made on. javaConnection_ can
  // point at ownConnection_, so it is cleared together with it; PrepareImpl then refuses to run.
  DropStatements();
  if (ownConnection_) ownConnection_->close();
  ownConnection_.reset();
  javaConnection_ = nullptr;
  // What closing threw concerns no later operation.
  PmvThreadAttach attach;
  if (attach) WqWrapper::ClearException(attach.GetEnvironment());
}

void KyrJDBCCursor::SetStatus(KyrStatus& status, java_sql_Connection* connection) {
  PmvThreadAttach attach;
  JNIEnv* environment = attach.GetEnvironment();
  if (!environment) return;
  // The exception comes back as a global reference, which has to be deleted below whether or not
  // it is recorded.
  if (jthrowable thrown = WqWrapper::TakeException(environment)) {
    jclass sqlException = java_sql_SQLException::getMyClass();
    jclass throwable = java_lang_Throwable::getMyClass();
    if (status.IsSuccess()) {
      // SQLException is tested first because it is itself a Throwable, and only its branch puts a
      // note in place of an empty message.
      if (sqlException && environment->IsInstanceOf(thrown, sqlException)) {
        Record(status, java_sql_SQLException(environment, thrown), true);
      } else if (throwable && environment->IsInstanceOf(thrown, throwable)) {
        Record(status, java_lang_Throwable(environment, thrown), false);
      }
    }
    environment->DeleteGlobalRef(thrown);
    // Reading the texts may itself have thrown.
    WqWrapper::ClearException(environment);
    // Leaving here means an exception and a warning are not reported by the same call; the warning
    // stays on the connection for a later one.
    return;
  }
  if (!connection) return;
  std::unique_ptr<java_sql_SQLWarning> warning(connection->getWarnings());
  // A closed connection throws rather than answer.
  if (WqWrapper::IsJavaErrorOccured() || !warning) {
    WqWrapper::ClearException(environment);
    return;
  }
  // Record sets the Error code for a warning too, so callers that test IsSuccess stop on it as on
  // an exception. Clearing it afterwards keeps the next check from reporting it again.
  Record(status, *warning, true);
  connection->clearWarnings();
  WqWrapper::ClearException(environment);
}

// The cast holds because the constructor accepts no other kind of connection.
KyrJDBCConnection* KyrJDBCCursor::JdbcConnection() const {
  return static_cast<KyrJDBCConnection*>(GetConnection());
}

java_sql_Connection* KyrJDBCCursor::SharedJavaConnection() const {
  KyrJDBCConnection* connection = JdbcConnection();
  return connection ? connection->GetJAVAConnection() : nullptr;
}

void KyrJDBCCursor::CheckJava() { SetStatus(Status(), SharedJavaConnection()); }

void KyrJDBCCursor::CheckJavaException() { SetStatus(Status(), nullptr); }

bool KyrJDBCCursor::IsQuery() const {
  // For "{call p}" the scan stops at the brace and the word is empty, so a call escape is no query
  // and runs on the shared connection.
  const String word = FirstWord(GetStatement());
  return word == "SELECT" || word == "WITH";
}

bool KyrJDBCCursor::IsProcedureCall() const {
  if (const KyrSqlParseNode* tree = GetParseTree()) {
    return tree->ChildCount() == kCallEscapeChildren &&
           tree->Child(1)->IsRule(KyrSqlParseNode::Rule::Call);
  }
  // Unparsed, the call escape is "{call ...}" or "{? = call ...}".
  const String& text = GetStatement();
  const std::size_t brace = text.find_first_not_of(" \t\r\n");
  if (brace == String::npos || text[brace] != '{') return false;
  // For "{? = call f}" the "?" is at 1 and the "=" at 3, so word becomes 4 and FirstWord skips the
  // blank and reads CALL. The npos tests matter because substr throws when it starts past the end.
  std::size_t word = text.find_first_not_of(" \t\r\n", brace + 1);
  if (word != String::npos && text[word] == '?') {
    word = text.find_first_not_of(" \t\r\n", word + 1);
    if (word == String::npos || text[word] != '=') return false;
    ++word;
  }
  return word != String::npos && FirstWord(text, word) == "CALL";
}

void KyrJDBCCursor::ApplyLimits(java_sql_Statement& statement) {
  // A limit is passed on only if it was changed since construction, and the cursor's value is then
  // reset, so it applies to this one Java statement. If the initial value is 0 and 100 was set,
  // Java receives 100 and the cursor returns to 0.
  if (GetMaxFieldLength() != initialMaxFieldLength_) {
    statement.setMaxFieldSize(GetMaxFieldLength());
    SetMaxFieldLength(initialMaxFieldLength_);
    CheckJava();
  }
  if (GetMaxRows() != initialMaxRows_ && Status().IsSuccess()) {
    statement.setMaxRows(GetMaxRows());
    SetMaxRows(initialMaxRows_);
    CheckJava();
  }
}

void KyrJDBCCursor::DropStatements() {
  // CancelExecution reads these pointers from another thread, so they must not be deleted while it
  // uses them. An exception thrown by a close stays pending: PrepareImpl and CloseImpl take it
  // into the status, ReleaseJava drops it.
  const qev::OGuard guard(CancelGuard());
  resultSet_.reset();
  // Statements that are not closed stay open in the database until the VM collects them.
  for (java_sql_Statement* statement :
       {statement_.get(), static_cast<java_sql_Statement*>(preparedStatement_.get()),
        static_cast<java_sql_Statement*>(callableStatement_.get())}) {
    if (statement) statement->close();
  }
  statement_.reset();
  preparedStatement_.reset();
  callableStatement_.reset();
}

bool KyrJDBCCursor::PrepareImpl() {
  KyrConnection* connection = GetConnection();
  const std::int16_t outerJoins = meta::Int16(connection->GetMetaData(), MetaInfo::OuterJoins);
  // Translation comes before DropStatements, so a statement that cannot be translated leaves the
  // earlier Java statements in place.
  Translate((outerJoins & kOuterJoinBits) != 0);
  if (!Status().IsSuccess()) return false;
  DropStatements();
  CheckJava();
  if (!javaConnection_) return false;
  java_sql_Connection* java = IsQuery() ? javaConnection_ : SharedJavaConnection();
  if (!java) return false;
  java_sql_Statement* made = nullptr;
  if (IsProcedureCall()) {
    // The Java call is made into a local pointer outside the guard, so a slow prepare does not
    // hold up a cancel. The raw pointer in made stays valid, since the move changes only the
    // owner.
    std::unique_ptr<java_sql_CallableStatement> call(java->prepareCall(GetStatement()));
    made = call.get();
    const qev::OGuard guard(CancelGuard());
    callableStatement_ = std::move(call);
  } else {
    std::unique_ptr<java_sql_PreparedStatement> prepared(java->prepareStatement(GetStatement()));
    made = prepared.get();
    const qev::OGuard guard(CancelGuard());
    preparedStatement_ = std::move(prepared);
  }
  CheckJava();
  if (!made || !Status().IsSuccess()) return false;
  ApplyLimits(*made);
  const KyrColumns* parameters = GetParameterColumns();
  // The first parameter is at index 1, so a count below 2 means that none has been described yet.
  if (parameters && parameters->Count() < 2) DescribeParameter();
  CheckJava();
  return Status().IsSuccess();
}

void KyrJDBCCursor::DescribeParameter() {
  Status().SetCode(KyrStatusCode::Success);
  KyrCursor::DescribeParameter();
  // The "?" before "=" of a call escape receives the procedure's value.
  KyrColumns* parameters = GetParameterColumns();
  if (parameters && parameters->Count() > 1 && IsProcedureCall() && ReturnsValue())
    parameters->at(1)->flags.Set(ColumnFlag::OutputParameter);
}

bool KyrJDBCCursor::ReturnsValue() const {
  const String& text = GetStatement();
  const std::size_t brace = text.find_first_not_of(" \t\r\n");
  if (brace == String::npos || text[brace] != '{') return false;
  // Only the first character after the brace counts: "{? = call f(?)}" returns a value, "{call
  // p(?)}" does not.
  const std::size_t mark = text.find_first_not_of(" \t\r\n", brace + 1);
  return mark != String::npos && text[mark] == '?';
}

// True does not mean success: a failed execution also returns true, with the error in the status,
// so callers must test that as well.
bool KyrJDBCCursor::Execute(java_sql_Statement& statement, bool prepared) {
  BeginCancelable();
  const bool hasResult = prepared ? static_cast<java_sql_PreparedStatement&>(statement).execute()
                                  : statement.execute(GetStatement());
  if (EndCancelable()) {
    // A cancel that came when the execution had ended anyway broke nothing off: the statement
    // ran, and under auto-commit it is committed.
    if (!WqWrapper::IsJavaErrorOccured()) {
      Status().SetCode(KyrStatusCode::Success);
    } else {
      // The exception of the cancelled execution is the cancel itself.
      PmvThreadAttach attach;
      if (attach) WqWrapper::ClearException(attach.GetEnvironment());
      return false;
    }
  }
  CheckJava();
  // A failure matters to the connection's transaction only if the statement ran on the shared Java
  // connection. Non-queries do so by rule, queries only when the cursor has no connection of its
  // own.
  if (!Status().IsSuccess() && (!IsQuery() || javaConnection_ == SharedJavaConnection())) {
    if (KyrJDBCConnection* connection = JdbcConnection()) connection->StatementFailed();
  }
  if (Status().IsSuccess()) {
    if (hasResult) {
      resultSet_.reset(statement.getResultSet());
    } else {
      updateCount_ = statement.getUpdateCount();
    }
    CheckJava();
  }
  return true;
}

bool KyrJDBCCursor::OpenImpl(KyrCursorType, std::uint16_t) {
  // The old result and count are dropped first, so that a failed or different execution cannot
  // show those of the previous one.
  resultSet_.reset();
  updateCount_ = 0;
  return IsPrepared() ? OpenPrepared() : OpenDirect();
}

bool KyrJDBCCursor::OpenPrepared() {
  // At most one of the two is set, because PrepareImpl drops both before it makes a new one.
  java_sql_PreparedStatement* statement =
      callableStatement_ ? callableStatement_.get() : preparedStatement_.get();
  if (!statement) {
    Status().Set(KyrStatusCode::Error, "", KyrResId(KyrMessage::NotPrepared), 0, {});
    return false;
  }
  // A parameter that was not set would run with the value of the last execution.
  if (!FillParameters(*statement, callableStatement_ != nullptr)) return false;
  if (!Execute(*statement, true)) return false;
  if (callableStatement_ && Status().IsSuccess() && !FillParameterRow()) CheckJava();
  return Status().IsSuccess();
}

bool KyrJDBCCursor::OpenDirect() {
  KyrConnection* connection = GetConnection();
  const std::int16_t outerJoins = meta::Int16(connection->GetMetaData(), MetaInfo::OuterJoins);
  Translate((outerJoins & kOuterJoinBits) != 0);
  if (!Status().IsSuccess()) return false;
  {
    const qev::OGuard guard(CancelGuard());
    if (statement_) statement_->close();
    statement_.reset();
  }
  java_sql_Connection* java = IsQuery() ? javaConnection_ : SharedJavaConnection();
  if (java) {
    java_sql_Statement* made = java->createStatement();
    {
      // The guard covers only the exchange of the pointer; createStatement has already returned by
      // then.
      const qev::OGuard guard(CancelGuard());
      statement_.reset(made);
    }
    CheckJava();
    if (statement_ && Status().IsSuccess()) {
      ApplyLimits(*statement_);
      if (!Execute(*statement_, false)) return false;
    }
  }
  return Status().IsSuccess();
}

bool KyrJDBCCursor::OnOpen() {
  // DescribeResult can change the status, so an earlier failure is remembered here and put back
  // before the base class sees it.
  const KyrStatus before = Status();
  if (!CountsAsOpen()) {
    if (!GetResultColumns()) return false;
    DescribeResult();
  }
  // Fewer than two columns means no result columns. JDBC gives -1 when there is no update count,
  // which the cast would turn into 4294967295 rows.
  if (GetResultColumns()->Count() < 2 && updateCount_ >= 0)
    SetRowCount(static_cast<std::uint32_t>(updateCount_));
  if (!before.IsSuccess()) Status() = before;
  return KyrCursor::OnOpen();
}

void KyrJDBCCursor::DescribeResult() {
  KyrColumns* columns = GetResultColumns();
  // Two or more columns mean that the result is already described; then only pending Java errors
  // are collected.
  if (!resultSet_ || !columns || columns->Count() >= 2) {
    CheckJava();
    return;
  }
  CheckJava();
  std::unique_ptr<java_sql_ResultSetMetaData> metadata(resultSet_->getMetaData());
  CheckJava();
  if (!Status().IsSuccess()) return;
  if (!metadata) {
    Status().SetDriverNotCapableError();
    return;
  }
  const jint count = metadata->getColumnCount();
  CheckJava();
  DescribeColumns(*columns, count, *metadata);
}

bool KyrJDBCCursor::MoveImpl(KyrCursorPosition position, std::int32_t, KyrCursorMode& mode) {
  // The mode starts as NoRow, so every early return leaves the cursor off any row; it changes only
  // once a row has been filled completely.
  mode = NoRow;
  if (position != KyrCursorPosition::Next) {
    Status().SetDriverNotCapableError();
    return false;
  }
  if (!resultSet_) {
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::Error);
    return false;
  }
  JavaResultRow values(*resultSet_);
  if (!values.next()) {
    // A next() that threw is a failure, not the end of the rows.
    CheckJava();
    if (Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
    return false;
  }
  // A row that could not be filled without giving a reason still gets an error code, so the caller
  // never sees success without a row.
  if (FillResultRow(values)) {
    mode = OnRow;
  } else if (Status().IsSuccess()) {
    Status().Set(KyrStatusCode::Error);
  }
  return Status().IsSuccess();
}

bool KyrJDBCCursor::CloseImpl() {
  DropStatements();
  CheckJava();
  return Status().IsSuccess();
}

void KyrJDBCCursor::CancelExecution() {
  // Only the Java statement is told: the executing thread owns the result and the status.
  for (java_sql_Statement* statement :
       {statement_.get(), static_cast<java_sql_Statement*>(preparedStatement_.get()),
        static_cast<java_sql_Statement*>(callableStatement_.get())}) {
    if (statement) statement->cancel();
  }
  // Java exceptions belong to the thread that raised them, so one from cancel is cleared here and
  // does not reach the executing thread.
  PmvThreadAttach attach;
  if (attach) WqWrapper::ClearException(attach.GetEnvironment());
}

bool KyrJDBCCursor::IsCapable(KyrCursorCapability capability) const {
  switch (capability) {
    case KyrCursorCapability::Always:
      return true;
    case KyrCursorCapability::MoveNext: {
      KyrJDBCConnection* connection = JdbcConnection();
      const java_sql_DatabaseMetaData* meta =
          connection ? connection->GetJAVADatabaseMetaData() : nullptr;
      if (!meta) return false;
      using Flag = java_sql_DatabaseMetaData::Flag;
      // Moving on is offered only if open cursors survive both a commit and a rollback, since
      // either may come between two fetches.
      const bool answer = meta->Ask(Flag::supportsOpenCursorsAcrossCommit) &&
                          meta->Ask(Flag::supportsOpenCursorsAcrossRollback);
      // A question that threw leaves an exception on the thread. It is taken into a throwaway
      // status, so that asking for a capability does not put the cursor into error.
      KyrStatus ignored;
      SetStatus(ignored, connection->GetJAVAConnection());
      return answer;
    }
    default:
      return false;
  }
}

}  // namespace kyr
