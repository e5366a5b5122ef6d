/*
 * Runs one statement at a time on an Oracle client cursor and feeds the engine's cursor base with
 * its rows. A statement goes through translation, Parse, binding when it is prepared, and oexec;
 * OnOpen then describes the result, and MoveImpl fetches a row that FixResultRow converts. The
 * flags opened_ and parsed_ record how far the client cursor has come, and the two slot lists own
 * the buffers whose addresses the client holds. The catalog methods build data dictionary queries
 * and send them down the same path through Open.
 */
#include "kyr/drivers/oracle7/cursor.h"

#include <array>
#include <cctype>

#include "kyr/drivers/oracle7/connection.h"
#include "kyr/drivers/oracle7/rewrite.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/sql_state.h"
#include "kyr/platform/sql/parse_node.h"

namespace kyr {
namespace {

constexpr int kMessageSize = 512;
/// The client's default array size: one row per fetch.
constexpr int kDefaultArraySize = 0;

}  // namespace

KYR_DEFINE_TYPE(KyrORCL7Cursor)

KyrORCL7Cursor::KyrORCL7Cursor(KyrORCL7Connection* connection, KyrCursorType type,
                               std::uint16_t options)
    : KyrCursor(connection, type, options) {
  // The handle keeps a pointer into the connection, so the connection must not be null and has to
  // outlive the client calls made through this cursor.
  handle_.connection = &connection->Handle();
}

KyrORCL7Cursor::~KyrORCL7Cursor() {
  // Close is called here because virtual calls from the base destructor would no longer reach this
  // class's overrides. CloseClientCursor then covers a client cursor that was parsed but not
  // opened as an engine cursor.
  if (IsOpenBitSet() && GetParent()) Close();
  CloseClientCursor();
}

KyrORCL7Connection* KyrORCL7Cursor::Connection() const {
  return static_cast<KyrORCL7Connection*>(GetConnection());
}

void KyrORCL7Cursor::RemovingFromParent() {
  // Must come before the base detaches the cursor, since the client call works through the
  // connection's logon.
  CloseClientCursor();
  KyrCursor::RemovingFromParent();
}

void KyrORCL7Cursor::CloseClientCursor() {
  results_.clear();
  parameters_.clear();
  parsed_ = false;
  if (!opened_) return;
  // Cleared before the call, so that a second pass, for instance from the destructor, does not
  // close the same client cursor twice.
  opened_ = false;
  oci::oclose(handle_);
}

bool KyrORCL7Cursor::IsCapable(KyrCursorCapability capability) const {
  // Agrees with MoveImpl, which refuses every position but Next.
  return capability == KyrCursorCapability::Always || capability == KyrCursorCapability::MoveNext;
}

void KyrORCL7Cursor::Cancel() {
  // Waits for nothing: the call in progress notices the request when it next polls.
  if (handle_.connection->ExecutingCancelable()) handle_.connection->RequestCancel();
}

void KyrORCL7Cursor::SetNativeError() {
  // The return code in the cursor's data area belongs to the last client call, so this method has
  // to run right after the call that failed. The blocking code is how a broken call ends; it
  // becomes Cancelled, without a message from the server.
  const std::uint16_t code = handle_.cda.ReturnCode();
  if (code == oci::kBlockingOperation) {
    Status().Set(KyrStatusCode::Cancelled);
    return;
  }
  std::array<unsigned char, kMessageSize> text{};
  oci::oerhms(*handle_.connection, static_cast<std::int16_t>(code), text.data(), kMessageSize);
  text.back() = 0;
  Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError,
               reinterpret_cast<const char*>(text.data()), code, {});
}

bool KyrORCL7Cursor::Parse() {
  if (!opened_) {
    // The client cursor is opened once and kept for later statements; a new parse replaces the old
    // one.
    if (oci::oopen(handle_, nullptr, -1, kDefaultArraySize, nullptr, -1) != 0) {
      SetNativeError();
      return false;
    }
    opened_ = true;
  }
  // The buffers belong to the statement parsed before.
  results_.clear();
  parameters_.clear();
  parsed_ = false;
  const std::string text = Encoded(GetStatement());
  // With a deferred parse, a mistake in the SQL text may come to light only when the statement is
  // described or executed, so success here does not prove that the statement is valid.
  if (oci::oparse(handle_, reinterpret_cast<const unsigned char*>(text.c_str()),
                  static_cast<oci::ClientLong>(text.size()), oci::ParseFlag::Deferred,
                  oci::LanguageFlag::Native) != 0) {
    // The error is read before the cursor is closed, because oclose works on the same data area.
    SetNativeError();
    CloseClientCursor();
    return false;
  }
  parsed_ = true;
  return true;
}

void KyrORCL7Cursor::DriverTranslate() {
  const KyrSqlParseNode* tree = GetParseTree();
  // Without a parse tree the statement goes to the server as it was written.
  if (!tree) return;
  // The rewrite edits a copy: the engine reads the tree as the caller wrote it. The markers
  // are named first, so that moving a condition moves its bind name with it.
  KyrSqlParseNode copy(*tree);
  oracle7::NameParameters(copy);
  if (oracle7::ReplaceQualifiedJoins(copy) == oracle7::JoinRewrite::Refused) {
    Status().SetDriverNotCapableError();
    return;
  }
  oracle7::ReplaceDateEscapes(copy);
  // A join left in a derived table: the server would refuse it.
  if (oracle7::HasJoin(copy)) {
    Status().SetDriverNotCapableError();
    return;
  }
  // The reference is held in a local so that the descriptor stays alive while the tree is printed.
  const XDatabaseDescriptorRef metaData = GetConnection()->GetMetaData();
  String printed;
  copy.ParseNodeToStr(printed, dynamic_cast<const KyrSqlDescriptor*>(metaData.get()), false, true);
  SetStatement(printed);
}

bool KyrORCL7Cursor::PrepareImpl() {
  Translate(true);
  if (!Status().IsSuccess()) return false;
  Status().SetCode(KyrStatusCode::Success);
  // Each preparation brings a statement of its own, whatever the client cursor held.
  if (!Parse()) return false;
  const KyrColumns* parameters = GetParameterColumns();
  // A count below 2 means that no parameter has been described yet: entry 0 does not stand for a
  // marker.
  if (parameters && parameters->Count() < 2) DescribeParameter();
  return Status().IsSuccess();
}

bool KyrORCL7Cursor::OpenImpl(KyrCursorType, std::uint16_t) {
  if (!IsPrepared()) {
    Translate(true);
    if (!Status().IsSuccess()) return false;
  }
  // A prepared statement runs again as it was parsed; any other is new.
  if ((!IsPrepared() || !parsed_) && !Parse()) return false;
  const KyrColumns* parameters = GetParameterColumns();
  // Binding has to precede oexec, which reads the values from the slots. Statements that are not
  // prepared run without it.
  if (IsPrepared() && parameters && parameters->Count() > 1 && !BindParameters()) return false;
  if (oci::oexec(handle_) != 0) {
    SetNativeError();
    return false;
  }
  KyrORCL7Connection* connection = Connection();
  if (connection && connection->IsAutoCommit() && !connection->CommitImpl()) {
    // The statement ran, but its change did not last: say so here too.
    Status() = connection->Status();
    return false;
  }
  return Status().IsSuccess();
}

bool KyrORCL7Cursor::OnOpen() {
  const KyrColumns* described = GetResultColumns();
  // Describes the result only on a first opening and only when no select-list column is known yet,
  // as entry 0 is not one of them.
  if (!(IsOpenBitSet() && GetParent()) && described && described->Count() < 2) DescribeResult();
  const KyrColumns* columns = GetResultColumns();
  // Still no columns, so the statement gave no result set and the count is that of the rows it
  // processed: an UPDATE that changes 5 rows reports 5.
  if (columns && columns->Count() < 2) SetRowCount(handle_.cda.RowCount());
  return KyrCursor::OnOpen();
}

bool KyrORCL7Cursor::MoveImpl(KyrCursorPosition position, std::int32_t, KyrCursorMode&) {
  if (position != KyrCursorPosition::Next) {
    Status().SetDriverNotCapableError();
    return false;
  }
  oci::ofetch(handle_);
  // The end of the rows and a real failure are told apart by this code, not by what ofetch
  // returns. Running out of rows sets NoData, not an error.
  const std::uint16_t code = handle_.cda.ReturnCode();
  if (code == oci::kNoDataFound) {
    Status().Set(KyrStatusCode::NoData);
    return false;
  }
  if (code != oci::kSuccess) {
    SetNativeError();
    return false;
  }
  FixResultRow();
  return Status().IsSuccess();
}

bool KyrORCL7Cursor::CloseImpl() {
  // Unlike CloseClientCursor, this reports a failing oclose. The state is reset first, so a failed
  // close is not tried again, and a later opening of a prepared statement parses it anew.
  const bool opened = opened_;
  results_.clear();
  parameters_.clear();
  parsed_ = false;
  opened_ = false;
  if (opened && oci::oclose(handle_) != 0) {
    SetNativeError();
    return false;
  }
  return true;
}

// For example, O'Brien becomes 'O''Brien'. An empty text becomes '', which Oracle treats as null,
// so an equality test against it finds no row.
String KyrORCL7Cursor::Literal(const String& text) {
  String quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

bool KyrORCL7Cursor::OpenCatalog(const String& statement) {
  return Open(statement, false, kKeep, kKeep);
}

bool KyrORCL7Cursor::OpenTableNames() {
  return OpenCatalog(
      "SELECT OWNER, TABLE_NAME FROM ALL_TABLES WHERE NOT( OWNER = 'SYS' OR OWNER = 'CTXSYS' OR "
      "OWNER = 'MDSYS' OR OWNER = 'SYSTEM')");
}

bool KyrORCL7Cursor::OpenViewNames() {
  return OpenCatalog(
      "SELECT OWNER, VIEW_NAME FROM ALL_VIEWS WHERE NOT( OWNER = 'SYS' OR OWNER = 'CTXSYS' OR "
      "OWNER = 'MDSYS' OR OWNER = 'SYSTEM')");
}

bool KyrORCL7Cursor::OpenSystemPrivileges(const String& user) {
  // USER_SYS_PRIVS covers just the user who is logged on, so another name gives an empty result.
  // Privileges held through a role are not listed.
  return OpenCatalog("SELECT PRIVILEGE FROM USER_SYS_PRIVS WHERE USERNAME = " + Literal(user));
}

bool KyrORCL7Cursor::OpenViews(const String& owner, const String& view) {
  return OpenCatalog("SELECT OWNER, VIEW_NAME FROM ALL_VIEWS WHERE OWNER = " + Literal(owner) +
                     " AND VIEW_NAME = " + Literal(view));
}

bool KyrORCL7Cursor::OpenTablePrivileges(const String& grantee, const String& owner,
                                         const String& table) {
  // Grants made to PUBLIC or to a role carry that name as grantee and do not appear under the
  // user's name.
  return OpenCatalog("SELECT PRIVILEGE FROM ALL_TAB_PRIVS WHERE GRANTEE = " + Literal(grantee) +
                     " AND TABLE_SCHEMA = " + Literal(owner) +
                     " AND TABLE_NAME = " + Literal(table));
}

bool KyrORCL7Cursor::OpenColumns(const String& owner, const String& table) {
  return OpenCatalog(
      "SELECT OWNER, TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, "
      "DATA_SCALE, NULLABLE, COLUMN_ID, DATA_DEFAULT FROM ALL_TAB_COLUMNS WHERE OWNER = " +
      Literal(owner) + " AND TABLE_NAME = " + Literal(table) + " ORDER BY COLUMN_ID");
}

bool KyrORCL7Cursor::OpenKeyColumns(const String& owner, const String& table) {
  // Constraint names are unique within an owner, not across owners, so both views are narrowed by
  // owner. The sort keeps the columns of a composite key together, in their positions.
  return OpenCatalog(
      "SELECT CON.CONSTRAINT_NAME, CON.CONSTRAINT_TYPE, COL.COLUMN_NAME FROM ALL_CONSTRAINTS "
      "CON, ALL_CONS_COLUMNS COL WHERE CON.OWNER = " +
      Literal(owner) + " AND COL.OWNER = " + Literal(owner) +
      " AND CON.TABLE_NAME = " + Literal(table) + " AND COL.TABLE_NAME = " + Literal(table) +
      " AND COL.CONSTRAINT_NAME = CON.CONSTRAINT_NAME AND CON.CONSTRAINT_TYPE IN ('P', 'U')"
      " ORDER BY CON.CONSTRAINT_NAME, COL.POSITION");
}

bool KyrORCL7Cursor::OpenIndices(const String& owner, const String& table) {
  // A primary key's index is recognised by having the same name and owner as the constraint.
  // Indexes behind unique constraints stay in the list.
  return OpenCatalog(
      "SELECT OWNER, INDEX_NAME, UNIQUENESS FROM ALL_INDEXES I WHERE TABLE_OWNER = " +
      Literal(owner) + " AND TABLE_NAME = " + Literal(table) +
      " AND NOT EXISTS (SELECT * FROM ALL_CONSTRAINTS WHERE CONSTRAINT_NAME = I.INDEX_NAME AND "
      "OWNER = I.OWNER AND CONSTRAINT_TYPE = 'P')");
}

bool KyrORCL7Cursor::OpenIndexColumns(const String& owner, const String& index) {
  return OpenCatalog(
      "SELECT I.UNIQUENESS, C.COLUMN_NAME FROM ALL_INDEXES I, ALL_IND_COLUMNS C WHERE I.OWNER = " +
      Literal(owner) + " AND C.INDEX_OWNER = " + Literal(owner) + " AND I.INDEX_NAME = " +
      Literal(index) + " AND C.INDEX_NAME = " + Literal(index) + " ORDER BY C.COLUMN_POSITION");
}

bool KyrORCL7Cursor::OpenObjectsIgnoringCase(const String& owner, const String& name) {
  // The text ends inside an open UPPER( on purpose: each half of the union adds its own column
  // name and closes the bracket. Names that differ only in case, such as "Emp" and EMP, give
  // several rows.
  const String condition = "UPPER(OWNER) = UPPER(" + Literal(owner) + ") AND UPPER(";
  return OpenCatalog("SELECT OWNER, TABLE_NAME FROM ALL_TABLES WHERE " + condition +
                     "TABLE_NAME) = UPPER(" + Literal(name) +
                     ") UNION ALL SELECT OWNER, VIEW_NAME FROM ALL_VIEWS WHERE " + condition +
                     "VIEW_NAME) = UPPER(" + Literal(name) + ")");
}

bool KyrORCL7Cursor::OpenColumnComments(const String& owner, const String& table) {
  return OpenCatalog("SELECT COLUMN_NAME, COMMENTS FROM ALL_COL_COMMENTS WHERE OWNER=" +
                     Literal(owner) + " AND TABLE_NAME=" + Literal(table));
}

bool KyrORCL7Cursor::OpenConstraints(char type, const String& owner, const String& table,
                                     const String& constraint) {
  String statement =
      "SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, OWNER, TABLE_NAME, DELETE_RULE, "
      "R_CONSTRAINT_NAME, R_OWNER FROM ALL_CONSTRAINTS WHERE\t";
  // Either branch writes a first condition, so the optional ones below can all begin with AND.
  // Type 'R' with owner SCOTT and nothing else gives OWNER = 'SCOTT' AND CONSTRAINT_TYPE = 'R'.
  if (!owner.empty())
    statement += "OWNER = " + Literal(owner);
  else
    statement +=
        "NOT OWNER = 'SYS' AND NOT OWNER = 'SYSTEM' AND NOT OWNER = 'MDSYS' AND NOT OWNER = "
        "'CTXSYS'";
  if (!table.empty()) statement += " AND TABLE_NAME = " + Literal(table);
  if (!constraint.empty()) statement += " AND CONSTRAINT_NAME = " + Literal(constraint);
  if (type != 0) statement += " AND CONSTRAINT_TYPE = " + Literal(String(1, type));
  // One order for every reading, so that keys come in the same order each time.
  return OpenCatalog(statement + " ORDER BY OWNER, TABLE_NAME, CONSTRAINT_NAME");
}

bool KyrORCL7Cursor::OpenConstraintColumns(const String& owner, const String& constraint) {
  // The order matters for foreign keys: their columns pair with those of the referenced key by
  // POSITION.
  return OpenCatalog(
      "SELECT POSITION, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = " +
      Literal(owner) + " AND CONSTRAINT_NAME = " + Literal(constraint) + " ORDER BY POSITION ASC");
}

}  // namespace kyr
