/*
 * Changes a table on the server until it matches its edited definition, with ALTER TABLE
 * statements sent over a second connection inside one transaction. AlterImpl checks the
 * preconditions and opens that connection; AlterInTransaction runs the steps and commits, or rolls
 * back and reads the structure again. A step updates the stored columns once its statement has
 * succeeded, so the next step compares against what the server now has. The steps share
 * primaryKeyName_: a drop empties it, and an empty name at the end is what leads to
 * CreatePrimaryKey. Loops over columns start at index 1 and leave entry 0 alone.
 */
#include "kyr/engine/sql_table.h"

#include <charconv>

#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/sql_column.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrSqlTable)

namespace {

/// The flags that an alteration of a column changes; the rest describe the key or the cursor.
constexpr std::uint16_t kAlterableFlags =
    ToUnderlying(ColumnFlag::Nullable) | ToUnderlying(ColumnFlag::AutoIncrement);

constexpr ColumnFlags kKeyFlags{ColumnFlag::Key, ColumnFlag::PrimaryKey};

bool IsPrimaryKeyColumn(const KyrColumn& column) { return column.flags.Has(kKeyFlags); }

/// Whether the stored column needs no alteration to become the edited one.
bool MatchesForAlter(const KyrColumn& stored, const KyrColumn& edited) {
  // The type test guards the static_cast, which is valid only for a KyrSqlColumn.
  if (stored.IsA(KyrSqlColumn::StaticType()))
    return static_cast<const KyrSqlColumn&>(stored).AlterCompare(edited, kAlterableFlags);
  return stored.CompareWithOutName(edited, kAlterableFlags);
}

String Decimal(std::uint32_t value) {
  char digits[16];
  // A 32-bit value has at most 10 digits, so the buffer always suffices. std::to_chars writes no
  // terminator, hence the length taken from the end pointer.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return String(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

String TypeSize(KyrDatabaseType type, std::uint32_t length, std::uint16_t scale) {
  switch (type) {
    case KyrDatabaseType::VarBinary:
    case KyrDatabaseType::Binary:
    case KyrDatabaseType::Char:
    case KyrDatabaseType::VarChar:
      return '(' + Decimal(length) + ')';
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
      // Length 10 and scale 2 give "(10,2)".
      return '(' + Decimal(length) + ',' + Decimal(scale) + ')';
    default:
      return {};
  }
}

KyrSqlTable::KyrSqlTable(KyrConnection* connection) : KyrTable(connection) {}

KyrSqlTable::~KyrSqlTable() = default;

bool KyrSqlTable::Execute(const String& statement) {
  // While a StatementsOn object lives, alteringOn_ leads the statements of the steps and of the
  // driver into the alteration's transaction.
  KyrConnection* connection = alteringOn_ ? alteringOn_ : GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  connection->ExecuteSQL(statement);
  Status() = connection->Status();
  return Status().IsSuccess();
}

// Leaves primaryKeyName_ as it is; DropPrimaryKeyOnce clears it after success. The table's own
// connection serves only for quoting here, as Execute picks the one that runs the statement.
bool KyrSqlTable::DropPrimaryKey() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  return Execute("ALTER TABLE " + connection->QuoteTableName(QualifiedName()) +
                 " DROP CONSTRAINT " + connection->IdentifierQuotation(primaryKeyName_));
}

String KyrSqlTable::PrimaryKeyList(const KyrColumns& columns) const {
  const KyrConnection* connection = GetConnection();
  String list;
  for (std::uint16_t i = 1; connection && i < columns.Count(); ++i) {
    const KyrColumn& column = *columns.at(i);
    if (IsPrimaryKeyColumn(column)) list += connection->IdentifierQuotation(column.name) + ',';
  }
  // Each name was added with a comma after it, so the last comma becomes the closing parenthesis:
  // a and b give the quoted a,b and then ")". Callers write only the opening one.
  if (!list.empty()) list.back() = ')';
  return list;
}

bool KyrSqlTable::CreatePrimaryKey() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  // Takes the edited columns, because the stored ones do not carry the key flags of new or changed
  // columns.
  const String list = PrimaryKeyList(*GetColumns());
  if (list.empty()) return true;
  return Execute(" ALTER TABLE " + connection->QuoteTableName(QualifiedName()) +
                 " ADD PRIMARY KEY (" + list);
}

void KyrSqlTable::RestorePrimaryKey(const String& name, const KyrColumns& before) {
  KyrConnection* connection = GetConnection();
  // An empty name means there was no key to restore; a primaryKeyName_ that is set means the table
  // still has one.
  if (!connection || name.empty() || !primaryKeyName_.empty()) return;
  // The key stands again over those of its columns that stayed.
  KyrColumns& stored = *GetStoredColumns();
  // Remembers only the columns flagged here, so that a refused statement can clear exactly those
  // again.
  std::vector<KyrColumn*> keys;
  for (std::uint16_t i = 1; i < before.Count(); ++i) {
    KyrColumn* column = stored.Find(before.at(i)->name);
    if (column && IsPrimaryKeyColumn(*before.at(i)) && !IsPrimaryKeyColumn(*column)) {
      column->flags.Set(kKeyFlags);
      keys.push_back(column);
    }
  }
  // PrimaryKeyList goes by the flags, so they have to be set before the statement is known to
  // succeed.
  const String list = PrimaryKeyList(stored);
  if (list.empty()) return;
  // Execute overwrites the status, but the caller must see the error that made the alteration
  // fail.
  const KyrStatus failure = Status();
  if (Execute("ALTER TABLE " + connection->QuoteTableName(QualifiedName()) + " ADD CONSTRAINT " +
              connection->IdentifierQuotation(name) + " PRIMARY KEY (" + list)) {
    primaryKeyName_ = name;
  } else {
    for (KyrColumn* column : keys) column->flags.Clear(kKeyFlags);
  }
  Status() = failure;
}

void KyrSqlTable::ReadStructureAfterFailure(const String& keyName, const KyrColumns& before) {
  const KyrStatus failure = Status();
  KyrConnection* connection = GetConnection();
  // Replaces the columns that the steps may have changed in part, so that the reading starts from
  // a fresh set.
  SetStoredColumns(connection->CreateColumns());
  if (OpenImpl()) {
    // A server that commits each change of structure kept what ran; it gets its key back.
    RestorePrimaryKey(keyName, before);
  } else {
    // Without a reading, the table is taken to be what it was.
    SetStoredColumns(connection->CreateColumns(before));
    primaryKeyName_ = keyName;
  }
  Status() = failure;
}

bool KyrSqlTable::AlterImpl() {
  Status().SetCode(KyrStatusCode::Success);
  KyrConnection* connection = GetConnection();
  KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr;
  if (!environment || !GetColumns() || !GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  // The second connection would wait for the locks of the transaction that is open here.
  if (connection->GetTransactionDepth() > 0) {
    Status().SetSequenceError();
    return false;
  }
  KyrConnection* transaction = environment->OpenConnection(*connection);
  if (!transaction) {
    // There is no second connection to ask, so the reason for the failure is in the environment's
    // status.
    Status() = environment->Status();
    return false;
  }
  // Ours is the only reference: letting it go closes the second connection.
  transaction->AddRef();
  const bool altered = AlterInTransaction(*transaction);
  transaction->ReleaseRef();
  return altered;
}

bool KyrSqlTable::AlterInTransaction(KyrConnection& transaction) {
  transaction.BeginTrans();
  Status() = transaction.Status();
  // Nothing has run yet, so there is nothing to roll back or to read again.
  if (!Status().IsSuccess()) return false;
  // Name and columns are saved before the steps, which clear the one and change the others in
  // place.
  const String keyName = primaryKeyName_;
  const ODbRef<KyrColumns> before(GetConnection()->CreateColumns(*GetStoredColumns()));
  bool altered = false;
  {
    // Every statement runs inside the transaction, so that a failure takes back all of them.
    const StatementsOn second(alteringOn_, transaction);
    // The && chain stops at the first failure, whose error then stays in the status.
    altered =
        DropRemovedColumns() && AlterChangedColumns() && AddNewColumns() && DropChangedPrimaryKey();
    // The name is empty when a step dropped the key or the table had none. A key that no step
    // touched keeps its name and is not created twice.
    if (altered && primaryKeyName_.empty()) altered = Succeeded(CreatePrimaryKey());
  }
  if (altered && !transaction.CommitTrans()) {
    Status() = transaction.Status();
    altered = false;
  }
  if (!altered) {
    // The rollback comes before the reading, which no longer uses the second connection and could
    // otherwise wait for its locks.
    transaction.RollbackTrans();
    ReadStructureAfterFailure(keyName, *before);
  }
  return altered;
}

// Several columns may ask for the drop: if a and b of one key are both removed, the first call
// sends the statement and the second finds the name empty. The name is cleared only after success.
bool KyrSqlTable::DropPrimaryKeyOnce() {
  if (primaryKeyName_.empty()) return true;
  if (!Succeeded(DropPrimaryKey())) return false;
  primaryKeyName_.clear();
  return true;
}

bool KyrSqlTable::DropRemovedColumns() {
  KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  // Runs backwards so that Remove does not shift entries still to be visited: a count of 4 visits
  // 3, 2 and 1.
  for (std::uint16_t i = stored.Count(); i-- > 1;) {
    const ODbRef<KyrColumn> column = stored.at(i);
    if (edited.Find(column->name)) continue;
    // The constraint goes first, since servers commonly refuse to drop a column that a key still
    // uses.
    if (IsPrimaryKeyColumn(*column) && !DropPrimaryKeyOnce()) return false;
    if (!Succeeded(DropColumn(column.get()))) return false;
    // The column is gone from the source whatever follows.
    stored.Remove(i);
  }
  return true;
}

bool KyrSqlTable::AlterChangedColumns() {
  KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  for (std::uint16_t i = stored.Count(); i-- > 1;) {
    const ODbRef<KyrColumn> column = stored.at(i);
    const KyrColumn* target = edited.Find(column->name);
    if (!target || MatchesForAlter(*column, *target)) continue;
    if (!Succeeded(AlterColumn(column.get(), target))) return false;
    // The column is altered whatever follows; its key is changed later, by the key's steps.
    if (KyrColumn* altered = CreateColumn(*target)) {
      // Keeps the stored key flags, because DropChangedPrimaryKey finds a changed key by comparing
      // them with the edited ones. With the edited flags, a column that joins the key would look
      // unchanged.
      altered->flags = altered->flags.Without(kKeyFlags) | (column->flags & kKeyFlags);
      stored.Replace(i, altered);
    }
  }
  return true;
}

bool KyrSqlTable::AddNewColumns() {
  KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  std::vector<KyrColumn*> added;
  for (std::uint16_t i = 1; i < edited.Count(); ++i) {
    KyrColumn* column = edited.at(i);
    if (stored.Find(column->name)) continue;
    // A new key column means that the key has to be built anew, so the old one goes first.
    if (IsPrimaryKeyColumn(*column) && !DropPrimaryKeyOnce()) return false;
    added.push_back(column);
  }
  if (added.empty()) return true;
  if (!Succeeded(AddColumns(added))) return false;
  // The columns came without a key: the key is the key statements' to give.
  for (const KyrColumn* column : added) {
    KyrColumn* copy = CreateColumn(*column);
    if (!copy) continue;
    copy->flags.Clear(kKeyFlags);
    // Set before Append, so the count is the index the copy gets: with entries 0 to 3 it is 4.
    copy->position = stored.Count();
    stored.Append(copy);
  }
  return true;
}

bool KyrSqlTable::DropChangedPrimaryKey() {
  const KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  for (std::uint16_t i = 1; i < edited.Count() && !primaryKeyName_.empty(); ++i) {
    const KyrColumn* column = edited.at(i);
    const KyrColumn* before = stored.Find(column->name);
    // A column that joins or leaves the key both count. With a key over a, an edit that adds b to
    // it drops the key here, and CreatePrimaryKey then makes it over a and b.
    if (before && IsPrimaryKeyColumn(*before) != IsPrimaryKeyColumn(*column))
      return DropPrimaryKeyOnce();
  }
  return true;
}

bool KyrSqlTable::AddColumnTypeString(String& text, const KyrColumn& column) {
  const KyrConnection* connection = GetConnection();
  const KyrTypeInfo* info = nullptr;
  if (connection) {
    // The type that fits the whole column is preferred; the lookup by type alone is the fallback.
    info = connection->GetColumnTypeInfo(column);
    if (!info) info = connection->GetColumnTypeInfo(column.type);
  }
  if (!info) {
    Status().SetDriverNotCapableError();
    return false;
  }
  text += connection->IdentifierQuotation(column.name) + ' ' + info->typeName;
  // The size follows the server's type that was found, not the column's own type, since that is
  // the type name just written.
  text += TypeSize(info->type, column.length, column.scale);
  if (!column.flags.Has(ColumnFlag::Nullable)) text += " NOT NULL";
  return true;
}

}  // namespace kyr
