/*
 * Keeps a foreign key in memory and in step with the data source: it builds the ALTER TABLE
 * statements, runs them on the parent connection and reads the result back. A relation starts open
 * and new; `Open` or `Update` clears the new flag, after which `Refresh` reads through `DoRefresh`
 * and `Drop` sends a statement. The name is also the key in the connection's relation list, so a
 * read that changes it must be followed by `NameChanged`.
 */
#include "kyr/engine/relation.h"
#include "kyr/engine/operation.h"

#include <atomic>
#include <charconv>

#include "kyr/engine/column_relation.h"
#include "kyr/engine/connection.h"
#include "kyr/platform/thread/application.h"
#include "kyr/platform/time/date_time.h"
#include "kyr/platform/time/international.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrRelation)

namespace {

// Both makes and recognizes temporary names, so a caller's own name that begins this way is
// treated as temporary too.
constexpr const char* kTempNamePrefix = "1Rel";

/// The clause of a rule: cascading first, then setting NULL, then the default.
String RuleClause(std::uint16_t rule, const char* event) {
  // One action is chosen even when several bits are set: 9 (Cascade and SetNull) gives " ON DELETE
  // CASCADE " for a delete. None and Restrict alone give an empty text, leaving the server its
  // default.
  const char* action = (rule & RelationRule::Cascade)      ? "CASCADE "
                       : (rule & RelationRule::SetNull)    ? "SET NULL "
                       : (rule & RelationRule::SetDefault) ? "SET DEFAULT "
                                                           : nullptr;
  return action ? String(" ON ") + event + ' ' + action : String();
}

}  // namespace

KyrRelation::KyrRelation(KyrConnection* connection, const String& name)
    : KyrObj(connection), name_(name.empty() ? CreateTempName() : name) {
  // Takes effect once the new flag is cleared: until then `QueryDelete` still removes the relation
  // when its last reference goes.
  SetKeepInParent(true);
  // Without a connection the list stays null, which is why `Update` and `Refresh` test it before
  // use.
  if (connection) columns_ = connection->CreateColumns();
  SetOpenBit(true);
  SetNew(true);
}

KyrRelation::~KyrRelation() = default;

KyrConnection* KyrRelation::GetConnection() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrConnection::StaticType()) ? static_cast<KyrConnection*>(parent)
                                                            : nullptr;
}

bool KyrRelation::Open() {
  Status().SetCode(KyrStatusCode::Success);
  // Succeeds once only: a second call finds the new flag cleared and gets the sequence error.
  if (IsNew() && GetParent()) {
    SetNew(false);
    return Answer(true);
  }
  Status().SetSequenceError();
  return Answer(false);
}

String KyrRelation::CreateTempName() {
  // Date and time tell a person when the relation was made; the number keeps apart the names
  // made within one second.
  static std::atomic<std::uint32_t> made{0};
  const International international = GetpApp()->GetAppInternational();
  char number[16];
  // `fetch_add` returns the value before the addition, so the first name ends in " #1". `to_chars`
  // writes no terminator, hence the explicit length below.
  const auto end = std::to_chars(number, number + sizeof number,
                                 made.fetch_add(1, std::memory_order_relaxed) + 1)
                       .ptr;
  return kTempNamePrefix + international.GetDate(Date::Today()) + ' ' +
         international.GetTime(Time::Now(), true, false) + " #" +
         String(number, static_cast<std::size_t>(end - number));
}

bool KyrRelation::IsTempName(const String& name) { return name.starts_with(kTempNamePrefix); }

KyrColumnRelation* KyrRelation::CreateColumn(const KyrColumn& column,
                                             const String& relatedName) const {
  return new KyrColumnRelation(column, relatedName);
}

String KyrRelation::CreateStatement(KyrConnection& connection) const {
  String referencing;
  String referenced;
  // `Count()` includes the bookmark column at 0, so two pairs give a count of 3 and the loop
  // visits 1 and 2. Both lists grow together, which keeps each column opposite its partner: (a,b)
  // and (x,y), each name quoted.
  for (std::uint16_t i = 1; i < columns_->Count(); ++i) {
    const KyrColumn* pair = columns_->at(i);
    const String related = pair->IsA(KyrColumnRelation::StaticType())
                               ? static_cast<const KyrColumnRelation*>(pair)->relatedName
                               : String();
    if (i > 1) {
      referencing.push_back(',');
      referenced.push_back(',');
    }
    referencing += connection.IdentifierQuotation(pair->name);
    referenced += connection.IdentifierQuotation(related);
  }
  String statement = "ALTER TABLE " + connection.QuoteTableName(referencingTable_) + " ADD ";
  // A temporary name is left out so that the server picks one, which `ReadBack` then fetches.
  if (!name_.empty() && !IsTempName(name_))
    statement += " CONSTRAINT " + connection.IdentifierQuotation(name_);
  statement += " FOREIGN KEY (" + referencing + ")";
  statement +=
      " REFERENCES " + connection.QuoteTableName(referencedTable_) + " (" + referenced + ")";
  return statement + RuleClause(updateRule_, "UPDATE") + RuleClause(deleteRule_, "DELETE");
}

String KyrRelation::DropStatement(KyrConnection& connection) const {
  return "ALTER TABLE " + connection.QuoteTableName(referencingTable_) + " DROP CONSTRAINT " +
         connection.IdentifierQuotation(name_);
}

bool KyrRelation::Update() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  KyrConnection* connection = GetConnection();
  if (!connection || !columns_) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  if (!IsNew()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  // The copied status decides, not the returned bool: a false return with a success status does
  // not stop the update.
  if (!connection->ExecuteSQL(CreateStatement(*connection))) Status() = connection->Status();
  if (!Status().IsSuccess()) return Answer(false);
  // The constraint now exists, so the flag is cleared whatever the read back brings.
  SetNew(false);
  if (IsTempName(name_)) ReadBack();
  return Answer(true);
}

void KyrRelation::ReadBack() {
  KyrConnection* connection = GetConnection();
  // Pairs and name are saved before the reset, since the failure path below rebuilds the relation
  // from them.
  const ODbRef<KyrColumns> pairs = connection->CreateColumns(*columns_);
  const String kept = name_;
  columns_->Reset();
  Status().SetCode(KyrStatusCode::Success);
  // Calls `DoRefresh` directly because `KyrObj::Refresh` would take the relation out of its
  // connection on failure.
  if (DoRefresh()) {
    if (name_ != kept) NameChanged();
    return;
  }
  // The relation exists, whatever reading it back says: it stays listed, as it was.
  name_ = kept;
  // A failed read may have left some pairs behind, so the list is emptied again before the saved
  // ones return.
  columns_->Reset();
  for (std::uint16_t i = 1; pairs && i < pairs->Count(); ++i) {
    KyrColumn* pair = pairs->at(i)->Clone();
    pair->position = i;
    columns_->Append(pair);
  }
  // Clears the error of the failed read, so that `Update` ends with a success status.
  Status().SetCode(KyrStatusCode::Success);
}

bool KyrRelation::Drop() {
  KyrConnection* connection = StartConnectedOperation(*this);
  if (!connection) return Answer(false);
  // A new relation was never sent to the source, so it only leaves the connection.
  if (!IsNew()) {
    if (!connection->ExecuteSQL(DropStatement(*connection))) Status() = connection->Status();
    if (!Status().IsSuccess()) return Answer(false);
  }
  // The connection may destroy the relation here: nothing below touches it.
  Answer(true);
  connection->RemoveChild(this);
  return true;
}

bool KyrRelation::Refresh() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  // Tested before the reset, so a refusal leaves the pairs untouched.
  if (!GetConnection() || !columns_) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  // A new relation is all in memory: there is nothing to read, and its pairs are the caller's.
  if (IsNew()) return Answer(true);
  const String kept = name_;
  columns_->Reset();
  // A relation that has vanished leaves its connection here, and may be gone with it.
  if (!KyrObj::Refresh()) return false;  // judged there, before it may be gone
  if (name_ != kept) NameChanged();
  return Answer(Status().IsSuccess());
}

void KyrRelation::RemovingFromParent() {
  // Runs while the parent pointer is still set; `RemoveFromParent` clears it only afterwards, so
  // the connection can still be found.
  if (KyrConnection* connection = GetConnection()) connection->GetRelationList().Remove(this);
}

void KyrRelation::NameChanged() {
  KyrConnection* connection = GetConnection();
  if (!connection) return;
  KyrRelationList& relations = connection->GetRelationList();
  // Removed by pointer, since `name_` already holds the new name while the entry stands under the
  // old one.
  relations.Remove(this);
  relations.InsertAt(name_, this);
}

bool KyrRelation::Compare(const KyrObj& other) const {
  if (!other.IsA(KyrRelation::StaticType())) return false;
  const auto& relation = static_cast<const KyrRelation&>(other);
  const KyrConnection* connection = GetConnection();
  // The connection supplies the rule for letter case, so a relation without one equals nothing,
  // not even itself.
  if (!connection || updateRule_ != relation.updateRule_ || deleteRule_ != relation.deleteRule_)
    return false;
  const bool exact = connection->HasCaseSensitiveTableNames();
  const auto same = [exact](const String& a, const String& b) {
    // "Orders" and "ORDERS" match unless table names are case-sensitive; the constraint name
    // follows the same rule.
    return exact ? a == b : EqualsIgnoreCase(a, b);
  };
  if (!same(name_, relation.name_) || !same(referencingTable_, relation.referencingTable_) ||
      !same(referencedTable_, relation.referencedTable_))
    return false;
  // With a list missing, the two are equal only if both are null.
  if (!columns_ || !relation.columns_) return columns_ == relation.columns_;
  return columns_->Compare(*relation.columns_, 0);
}

}  // namespace kyr
