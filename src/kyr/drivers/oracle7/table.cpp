/*
 * Loads an Oracle 7 table's columns, comments, keys and privileges from the data dictionary, and
 * changes its structure with CREATE, RENAME, DROP and ALTER statements. Opening runs its queries
 * one after another on a single cursor, closed between them; the columns come first because
 * comments and keys are attached to columns found by name. Owner and BareName supply the same pair
 * of names to the catalog queries and the quoted statements. An alteration is checked as a whole
 * before the base class carries it out, and AlterColumn repeats the checks for its own column.
 */
#include "kyr/drivers/oracle7/table.h"

#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/drivers/common/table_catalog.h"
#include "kyr/drivers/oracle7/call_layer.h"
#include "kyr/drivers/oracle7/catalog_cursor.h"
#include "kyr/drivers/oracle7/column.h"
#include "kyr/drivers/oracle7/connection.h"
#include "kyr/drivers/oracle7/cursor.h"
#include "kyr/drivers/oracle7/index.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"

namespace kyr {
namespace {

using oracle7::CatalogCursor;

/// The columns of a column row of the data dictionary.
enum ColumnRow : std::size_t {
  // These numbers are positions in the rows that OpenColumns yields, so they have to change
  // together with that query. Positions 1, 2 and 9 are not read here.
  kColumnName = 3,
  kDataType = 4,
  kDataLength = 5,
  kDataPrecision = 6,
  kDataScale = 7,
  kNullable = 8,
  kDataDefault = 10,
};
/// The columns of a key-column row.
enum KeyRow : std::size_t {
  kKeyName = 1,
  kKeyType = 2,
  kKeyColumnName = 3,
};
/// The columns of a comment row.
enum CommentRow : std::size_t {
  kCommentColumn = 1,
  kComment = 2,
};
constexpr std::size_t kIndexName = 2;
/// The flags that an alteration changes.
constexpr std::uint16_t kAlterableFlags =
    ToUnderlying(ColumnFlag::Nullable) | ToUnderlying(ColumnFlag::AutoIncrement);
/// The precision of a NUMBER that names none: a floating-point number.
constexpr std::int16_t kFloatingPrecision = 126;
// Goes with kFloatingPrecision into the type mapping; the column itself gets scale 0, since
// OpenImpl raises negative scales.
constexpr std::int16_t kFloatingScale = -127;

// Doubles each quote inside the name, so a"b becomes "a""b". Letters keep their case, and the
// server matches a quoted name exactly, so the spelling must already be the server's.
String Quoted(const String& name) {
  String quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

}  // namespace

KYR_DEFINE_TYPE(KyrORCL7Table)

KyrORCL7Table::KyrORCL7Table(KyrORCL7Connection* connection) : KyrSqlTable(connection) {}

// The cast is unchecked and relies on the constructor, which accepts only a KyrORCL7Connection. A
// null connection stays null, so callers that may run without one test the result.
KyrORCL7Connection* KyrORCL7Table::Connection() const {
  return static_cast<KyrORCL7Connection*>(GetConnection());
}

// The schema wins over a prefix in the name, and the connection's user comes last. Without a
// schema, "OPS.EMP" gives "OPS" and "EMP" gives the user; with no connection either, the result is
// empty.
String KyrORCL7Table::Owner() const {
  if (!GetSchema().empty()) return GetSchema();
  const std::size_t dot = GetName().find('.');
  if (dot != String::npos) return GetName().substr(0, dot);
  const KyrConnection* connection = GetConnection();
  return connection ? connection->GetUser() : String();
}

// Cuts at the first dot even when a schema is set: "OPS.A.B" gives "A.B".
String KyrORCL7Table::BareName() const {
  const std::size_t dot = GetName().find('.');
  return dot == String::npos ? GetName() : GetName().substr(dot + 1);
}

String KyrORCL7Table::QuotedName() const { return Quoted(Owner()) + "." + Quoted(BareName()); }

void KyrORCL7Table::Refuse() { Status().SetDriverNotCapableError(); }

bool KyrORCL7Table::OpenImpl() {
  KyrORCL7Connection* connection = Connection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  // Every step below works on this cursor, so the holder has to stay in scope until the privileges
  // are read.
  const CatalogCursor holder(*connection);
  KyrORCL7Cursor* cursor = holder.get();
  if (!cursor) {
    Status() = connection->Status();
    return false;
  }
  KyrColumns& columns = *GetStoredColumns();
  if (!cursor->OpenColumns(Owner(), BareName())) {
    Status() = cursor->Status();
    return false;
  }
  // Bound to the cursor rather than to one result, so the same object reads the rows of the second
  // OpenColumns when the name had to be respelled.
  const KyrCatalogRow row(*cursor);
  // A name of another spelling than the server's, such as one written without quotes in a
  // statement, names the table of its letters.
  if (!row.OnRow() && TakeServersSpelling(*cursor) && !cursor->OpenColumns(Owner(), BareName())) {
    Status() = cursor->Status();
    return false;
  }
  for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
    const String typeName = row.Text(kDataType);
    const oci::Intype serverType = oci::StringToIntype(typeName.c_str());
    std::int16_t precision = static_cast<std::int16_t>(row.NumberOr(kDataPrecision, 0));
    std::int16_t scale = static_cast<std::int16_t>(row.NumberOr(kDataScale, 0));
    // A NUMBER declared without precision has a null there, which NumberOr turns into 0; the
    // floating pair keeps it apart from a declared precision.
    if (serverType == oci::Intype::Number && row.IsNull(kDataPrecision)) {
      precision = kFloatingPrecision;
      scale = kFloatingScale;
    }
    oci::Extype external;
    KyrDatabaseType type = KyrDatabaseType::VarChar;
    // A server type without a mapping is presented as VarChar, and so is a bookmark.
    if (!oci::IntypeToExtype(serverType, external, type, precision, scale) ||
        type == KyrDatabaseType::Bookmark)
      type = KyrDatabaseType::VarChar;
    std::uint32_t length = static_cast<std::uint32_t>(row.NumberOr(kDataLength, 0));
    // A NUMBER is measured in digits, not in the bytes of the dictionary's length: NUMBER(7,2)
    // gets 7. One without precision keeps the byte length.
    if (serverType == oci::Intype::Number && !row.IsNull(kDataPrecision))
      length = static_cast<std::uint32_t>(precision);
    if (type == KyrDatabaseType::LongVarChar || type == KyrDatabaseType::LongVarBinary)
      length = oci::kLongBufferSize;
    // A column that the dictionary does not call nullable is not.
    const bool nullable = !row.IsNull(kNullable) && !row.Text(kNullable).starts_with('N');
    ColumnFlags flags{ColumnFlag::Writable};
    const KyrTypeInfo* info = connection->GetColumnTypeInfo(type);
    if (info) flags.Set(catalog::SearchFlags(*info));
    // With type information at hand, both the dictionary and the type must allow nulls; without it
    // the dictionary decides alone.
    if (nullable && (!info || info->flags.Has(TypeInfoFlag::Nullable)))
      flags.Set(ColumnFlag::Nullable);
    // The scale is raised to 0 before the unsigned cast; the floating scale of -127 would
    // otherwise turn into 65409.
    KyrColumn* column = connection->CreateColumn(
        row.Text(kColumnName), type, length,
        static_cast<std::uint16_t>(std::max<std::int16_t>(scale, 0)), flags);
    if (!column) continue;
    column->defaultValue = row.Text(kDataDefault);
    column->position = columns.Count();
    columns.Append(column);
  }
  cursor->Close();
  // Both look up the columns appended above, and each sets the status itself when it fails.
  if (!ReadComments(*cursor) || !ReadKeys(*cursor)) return false;
  ReadPrivileges(*cursor);
  // ReadPrivileges reports no failure, so a table whose privileges could not be read still opens.
  Status().SetCode(KyrStatusCode::Success);
  // The loops over columns in this class start at 1 and pass over entry 0, so a count of 2 means
  // one column of the server. A table that was not found ends here with false.
  return columns.Count() >= 2;
}

// Looks the table up without regard to case and adopts the owner and name found. For "emp" with
// rows "Emp" and "EMP", the first is taken provisionally and then replaced by the second, which
// ends the search; with no upper-case match the first row stands. The cursor is left closed for
// the caller to open again.
bool KyrORCL7Table::TakeServersSpelling(KyrORCL7Cursor& cursor) {
  cursor.Close();
  if (!cursor.OpenObjectsIgnoringCase(Owner(), BareName())) return false;
  const KyrCatalogRow row(cursor);
  String owner, name;
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // Where several spellings match, the upper-case one is what the name means unquoted.
    const bool upper = row.Text(2) == ToUpper(BareName());
    if (name.empty() || upper) {
      owner = row.Text(1);
      name = row.Text(2);
    }
    if (upper) break;
  }
  cursor.Close();
  if (name.empty()) return false;
  // Tested before SetName, because Owner still reads the old name. SetName drops any "OWNER."
  // prefix, so the owner must move to the schema; a plain name of the user's own table keeps its
  // empty schema.
  if (!GetSchema().empty() || GetName().find('.') != String::npos || owner != Owner())
    SetSchema(owner);
  SetName(name);
  return true;
}

bool KyrORCL7Table::ReadComments(KyrORCL7Cursor& cursor) {
  if (!cursor.OpenColumnComments(Owner(), BareName())) {
    Status() = cursor.Status();
    return false;
  }
  KyrColumns& columns = *GetStoredColumns();
  const KyrCatalogRow row(cursor);
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    // A comment whose column is not in the list is passed over.
    if (KyrColumn* column = columns.Find(row.Text(kCommentColumn)))
      column->description = row.Text(kComment);
  }
  cursor.Close();
  return true;
}

bool KyrORCL7Table::ReadKeys(KyrORCL7Cursor& cursor) {
  // Cleared first, since the loop below takes a name only while there is none; a name from an
  // earlier opening would otherwise stay.
  SetPrimaryKeyName({});
  if (!cursor.OpenKeyColumns(Owner(), BareName())) {
    Status() = cursor.Status();
    return false;
  }
  KyrColumns& columns = *GetStoredColumns();
  const KyrCatalogRow key(cursor);
  for (; key.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    KyrColumn* column = columns.Find(key.Text(kKeyColumnName));
    const String type = key.Text(kKeyType);
    // A key over several columns yields a row for each, all with the constraint's name. "P" marks
    // the primary key, and "U" a unique constraint, whose columns get the Key flag alone.
    if (type == "P") {
      if (GetPrimaryKeyName().empty()) SetPrimaryKeyName(key.Text(kKeyName));
      if (column) column->flags.Set(ColumnFlag::Key).Set(ColumnFlag::PrimaryKey);
    } else if (type == "U" && column) {
      column->flags.Set(ColumnFlag::Key);
    }
  }
  cursor.Close();
  return true;
}

// Expects a live connection, which OpenImpl has checked. The user's own tables and views get a
// fixed set; for those of others, the system privileges and the grants to the user are added
// together.
void KyrORCL7Table::ReadPrivileges(KyrORCL7Cursor& cursor) {
  using P = TablePrivilege;
  bool view = false;
  // A row means that the name is a view; a query that fails counts as no view.
  if (cursor.OpenViews(Owner(), BareName())) view = !cursor.IsBOF() && !cursor.IsEOF();
  cursor.Close();
  SetView(view);
  const KyrORCL7Connection& connection = *Connection();
  if (Owner() == connection.GetUser()) {
    SetPrivileges(
        view ? TablePrivileges{P::Select, P::Drop}
             : TablePrivileges{P::Drop, P::References, P::Select, P::Insert, P::Update, P::Delete});
    return;
  }
  TablePrivileges privileges;
  const std::uint16_t system = connection.GetSystemPrivileges();
  const auto has = [system](SystemPrivilege p) {
    return (system & static_cast<std::uint16_t>(p)) != 0;
  };
  if (has(SystemPrivilege::AlterAnyTable)) privileges.Set(P::Alter);
  if (has(SystemPrivilege::DeleteAnyTable)) privileges.Set(P::Delete);
  if (has(SystemPrivilege::SelectAnyTable)) privileges.Set(P::Select);
  if (has(SystemPrivilege::InsertAnyTable)) privileges.Set(P::Insert);
  if (has(SystemPrivilege::UpdateAnyTable)) privileges.Set(P::Update);
  if (has(SystemPrivilege::DropAnyTable) || (view && has(SystemPrivilege::DropAnyView)))
    privileges.Set(P::Drop);
  struct Grant {
    const char* text;
    P privilege;
  };
  static constexpr Grant kGrants[] = {{"ALTER", P::Alter},   {"DELETE", P::Delete},
                                      {"INSERT", P::Insert}, {"REFERENCES", P::References},
                                      {"SELECT", P::Select}, {"UPDATE", P::Update}};
  if (cursor.OpenTablePrivileges(connection.GetUser(), Owner(), BareName())) {
    const KyrCatalogRow row(cursor);
    for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
      const String text = row.Text(1);
      for (const Grant& grant : kGrants) {
        // A grant whose text is not in the table, such as INDEX, adds nothing.
        if (EqualsIgnoreCase(text, grant.text)) privileges.Set(grant.privilege);
      }
    }
  }
  cursor.Close();
  SetPrivileges(privileges);
}

void KyrORCL7Table::FillIndexNames(std::vector<String>& names) {
  KyrORCL7Connection* connection = Connection();
  if (!connection) return;
  const CatalogCursor holder(*connection);
  KyrORCL7Cursor* cursor = holder.get();
  if (!cursor) return;
  if (!cursor->OpenIndices(Owner(), BareName())) {
    Status() = cursor->Status();
    return;
  }
  const KyrCatalogRow row(*cursor);
  for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
    const String owner = row.Text(1);
    // The owner goes into the name because an index can belong to another user than its table
    // does.
    names.push_back(owner.empty() ? row.Text(kIndexName) : owner + "." + row.Text(kIndexName));
  }
  // Running past the last row leaves NoData, which is the normal end; only other failures are
  // passed on.
  if (!cursor->Status().IsSuccess() && cursor->Status().GetCode() != KyrStatusCode::NoData)
    Status() = cursor->Status();
}

KyrIndex* KyrORCL7Table::CreateIndexImpl() { return new KyrORCL7Index(this); }

bool KyrORCL7Table::CreateImpl() {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  const KyrColumns& columns = *GetColumns();
  // Each part is added with a trailing comma and the last comma is turned into the closing
  // parenthesis, so the key clause can follow the columns without a special case.
  String statement = "CREATE TABLE " + QuotedName() + " (";
  String keys;
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    if (!ddl::ColumnDefinition(*connection, *columns.at(i), true, statement)) {
      Refuse();
      return false;
    }
    statement += ',';
  }
  // The key columns go last first, as the server has always been given them.
  for (std::uint16_t i = columns.Count(); i-- > 1;) {
    if (columns.at(i)->flags.Has({ColumnFlag::Key, ColumnFlag::PrimaryKey}))
      keys += Quoted(columns.at(i)->name) + ',';
  }
  if (!keys.empty()) {
    // Keys "B","A", become "B","A") here; the comma added after them is the one that closes the
    // whole statement.
    keys.back() = ')';
    statement += " PRIMARY KEY (" + keys + ',';
  }
  statement.back() = ')';
  if (!Execute(statement)) return false;
  using P = TablePrivilege;
  SetPrivileges({P::Alter, P::Drop, P::References, P::Select, P::Insert, P::Update, P::Delete});
  return true;
}

bool KyrORCL7Table::RenameImpl(const String& name) {
  // RENAME names tables of the user only, without owner.
  const std::size_t dot = name.find('.');
  const String bare = dot == String::npos ? name : name.substr(dot + 1);
  // An owner in the new name is accepted only if it is the table's own, and then dropped:
  // "OPS.NEW" on a table of OPS becomes NEW.
  if (dot != String::npos && name.substr(0, dot) != Owner()) {
    Refuse();
    return false;
  }
  if (Owner() != GetConnection()->GetUser()) {
    Refuse();
    return false;
  }
  return Execute("RENAME " + Quoted(BareName()) + " TO " + Quoted(bare));
}

bool KyrORCL7Table::DropImpl() { return Execute("DROP TABLE " + QuotedName()); }

bool KyrORCL7Table::DropColumn(const KyrColumn*) {
  Refuse();
  return false;
}

bool KyrORCL7Table::Refusable(const KyrColumn& stored, const KyrColumn& edited) const {
  const auto* column = dynamic_cast<const KyrORCL7Column*>(&stored);
  // The server changes a column in place in nothing but its nullability; it has no
  // auto-increment and cannot rename a column.
  return !column || !column->SameStorage(edited) ||
         stored.flags.Has(ColumnFlag::AutoIncrement) !=
             edited.flags.Has(ColumnFlag::AutoIncrement) ||
         stored.name != edited.name;
}

// True also when the query could not run, so that a caller never goes on in doubt. Callers tell
// the cases apart by the status: success means that a null was found, anything else is the error
// to keep.
bool KyrORCL7Table::HoldsNull(const KyrColumn& column) {
  KyrConnection* connection = GetConnection();
  const CatalogCursor holder(*connection);
  KyrORCL7Cursor* cursor = holder.get();
  if (!cursor) {
    Status() = connection->Status();
    return true;
  }
  if (!cursor->Open("SELECT " + Quoted(column.name) + " FROM " + QuotedName() + " WHERE " +
                        Quoted(column.name) + " IS NULL",
                    false, KyrCursor::kKeep, KyrCursor::kKeep)) {
    Status() = cursor->Status();
    return true;
  }
  // Standing on a row is enough; the rows are not counted.
  return !cursor->IsBOF() && !cursor->IsEOF();
}

bool KyrORCL7Table::AlterImpl() {
  KyrConnection* connection = GetConnection();
  if (!connection || !GetColumns() || !GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  // The server commits each change of structure at once, so what cannot be done in place is
  // refused before anything runs.
  const KyrColumns& stored = *GetStoredColumns();
  const KyrColumns& edited = *GetColumns();
  for (std::uint16_t i = 1; i < stored.Count(); ++i) {
    const KyrColumn& column = *stored.at(i);
    const KyrColumn* target = edited.Find(column.name);
    if (!target) {
      // Dropping a column would lose its data.
      Refuse();
      return false;
    }
    const auto* ours = dynamic_cast<const KyrORCL7Column*>(&column);
    if (ours && ours->AlterCompare(*target, kAlterableFlags)) continue;
    if (Refusable(column, *target)) {
      Refuse();
      return false;
    }
    // The query comes last in the condition, so it runs only for a column that is to lose its
    // nullability.
    if (column.flags.Has(ColumnFlag::Nullable) && !target->flags.Has(ColumnFlag::Nullable) &&
        HoldsNull(column)) {
      if (Status().IsSuccess()) Refuse();
      return false;
    }
  }
  // A trial run for the new columns: the type text is discarded, and only whether it can be
  // written matters. Otherwise an unsupported type would show up after other changes were already
  // committed.
  for (std::uint16_t i = 1; i < edited.Count(); ++i) {
    String type;
    if (!stored.Find(edited.at(i)->name) && !ddl::ColumnType(*connection, *edited.at(i), type)) {
      Refuse();
      return false;
    }
  }
  return KyrSqlTable::AlterImpl();
}

bool KyrORCL7Table::AlterColumn(const KyrColumn* stored, const KyrColumn* edited) {
  Status().SetCode(KyrStatusCode::Success);
  if (!stored || !edited || Refusable(*stored, *edited)) {
    Refuse();
    return false;
  }
  const bool wasNullable = stored->flags.Has(ColumnFlag::Nullable);
  const bool nullable = edited->flags.Has(ColumnFlag::Nullable);
  // Nothing is sent when the nullability stays the same, because the server rejects a MODIFY to
  // the state a column already has.
  if (wasNullable == nullable) return true;
  if (!nullable && HoldsNull(*stored)) {
    if (Status().IsSuccess()) Refuse();
    return false;
  }
  return Execute("ALTER TABLE " + QuotedName() + " MODIFY (" + Quoted(stored->name) +
                 (nullable ? " NULL)" : " NOT NULL)"));
}

bool KyrORCL7Table::AddColumns(const std::vector<KyrColumn*>& columns) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  // Without this an empty list would send "ADD ()", which is no valid statement.
  if (columns.empty()) return true;
  String statement = "ALTER TABLE " + QuotedName() + " ADD (";
  // The new columns go last first.
  for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
    // The separator goes before each definition but the first one written, which is the last of
    // the list: A, B is sent as B, A.
    if (it != columns.rbegin()) statement += ", ";
    if (!ddl::ColumnDefinition(*connection, **it, true, statement)) {
      Refuse();
      return false;
    }
  }
  return Execute(statement + ")");
}

}  // namespace kyr
