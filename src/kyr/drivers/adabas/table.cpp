#include "kyr/drivers/adabas/table.h"

#include "kyr/drivers/adabas/connection.h"
#include "kyr/drivers/adabas/cursor.h"
#include "kyr/drivers/adabas/index.h"
#include "kyr/drivers/common/ddl.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/engine/tools.h"
#include "kyr/engine/type_info.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrAdaTable)

namespace {

constexpr CursorOptions kCatalogCursor{CursorOption::ReadOnly, CursorOption::ForwardOnly};
constexpr const char* kStampDefault = "DEFAULT STAMP";
/// The shortest stamp column: the server's stamps are 8 bytes long.
constexpr std::uint32_t kStampLength = 8;

constexpr ColumnFlags kPrimaryKey{ColumnFlag::Key, ColumnFlag::PrimaryKey};

bool IsStamped(const KyrColumn& column) { return column.flags.Has(ColumnFlag::AutoIncrement); }

}  // namespace

KyrAdaTable::KyrAdaTable(KyrAdaConnection* connection) : KyrODBCTable(connection) {}

bool KyrAdaTable::OpenImpl() {
  if (!KyrODBCTable::OpenImpl()) return false;
  KyrConnection* connection = GetConnection();
  KyrCursor* made = connection->CreateCursor(1, kCatalogCursor.ToBits());
  auto* cursor = dynamic_cast<KyrAdaCursor*>(made);
  if (!cursor) return true;
  cursor->AddRef();
  KyrColumns& stored = *GetStoredColumns();
  for (std::uint16_t i = 1; i < stored.Count(); ++i) {
    KyrColumn& column = *stored.at(i);
    if (column.type != KyrDatabaseType::Binary && column.type != KyrDatabaseType::VarBinary)
      continue;
    if (!cursor->IsAutoIncrement(GetSchema(), GetName(), column.name)) continue;
    column.type = KyrDatabaseType::Char;
    column.defaultValue = kStampDefault;
    column.flags.Set(ColumnFlag::AutoIncrement);
  }
  cursor->ReleaseRef();
  // DROP PRIMARY KEY needs no name, but the alteration knows a key by its name: a key that the
  // catalog leaves unnamed gets one of ours.
  if (GetPrimaryKeyName().empty()) {
    for (std::uint16_t i = 1; i < stored.Count(); ++i) {
      if (!stored.at(i)->flags.Has(kPrimaryKey)) continue;
      SetPrimaryKeyName(KyrRelation::CreateTempName());
      break;
    }
  }
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

bool KyrAdaTable::GenerateColumnCommand(String& text, const KyrColumn& column, bool withDefault) {
  KyrConnection& connection = *GetConnection();
  const KyrTypeInfo* info = connection.GetColumnTypeInfo(column);
  if (!info) info = connection.GetColumnTypeInfo(column.type);
  if (!info) {
    Status().SetDriverNotCapableError();
    return false;
  }
  text += connection.IdentifierQuotation(column.name) + ' ';
  switch (info->type) {
    case KyrDatabaseType::Char:
    case KyrDatabaseType::VarChar:
      if (IsStamped(column)) {
        text += "CHAR(" + std::to_string(std::max(column.length, kStampLength)) + ") BYTE";
        if (withDefault) text += " DEFAULT STAMP";
      } else {
        text += info->typeName + '(' + std::to_string(column.length) + ')';
      }
      break;
    case KyrDatabaseType::Numeric:
    case KyrDatabaseType::Decimal:
      text += info->typeName + '(' + std::to_string(column.length) + ',' +
              std::to_string(column.scale) + ')';
      break;
    case KyrDatabaseType::Timestamp:
      text += info->typeName;
      if (info->flags.Has(TypeInfoFlag::RowVersion)) text += " DEFAULT TIMESTAMP ";
      break;
    case KyrDatabaseType::Binary:
    case KyrDatabaseType::VarBinary: {
      String name = info->typeName;
      if (const std::size_t empty = name.find("()"); empty != String::npos)
        name.replace(empty, 2, '(' + std::to_string(column.length) + ')');
      text += name;
      break;
    }
    default:
      text += info->typeName;
      break;
  }
  if (!column.flags.Has(ColumnFlag::Nullable)) text += " NOT NULL";
  return true;
}

bool KyrAdaTable::CreateFrom(const KyrColumns& columns) {
  const String statement =
      ddl::CreateTable(*GetConnection(), StatementName(NameUsage::TableDefinitions), columns,
                       [this](String& text, const KyrColumn& column) {
                         return GenerateColumnCommand(text, column, true);
                       });
  // A column without a type has left its status already.
  return !statement.empty() && Execute(statement);
}

String KyrAdaTable::ColumnStatement(const KyrColumn& column) const {
  String table;
  if (!GetSchema().empty()) table = GetConnection()->IdentifierQuotation(GetSchema()) + '.';
  return "ALTER TABLE " + table + GetConnection()->IdentifierQuotation(GetName()) + " COLUMN " +
         GetConnection()->IdentifierQuotation(column.name);
}

bool KyrAdaTable::Refuse(const KyrColumn& column) {
  String message = KyrResId(KyrMessage::ColumnChangeRefused);
  SearchAndReplace(message, "#", column.name);
  Status().Set(KyrStatusCode::Error, sqlstate::kNotCapable, message, 0, {});
  return false;
}

bool KyrAdaTable::AddColumns(const std::vector<KyrColumn*>& columns) {
  for (const KyrColumn* column : columns) {
    String statement = "ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " ADD ";
    if (!GenerateColumnCommand(statement, *column, false) || !Execute(statement)) return false;
    // The server stamps the rows that the column finds as well as the new ones.
    if (IsStamped(*column) && !Execute(ColumnStatement(*column) + " ADD DEFAULT STAMP"))
      return false;
  }
  return true;
}

bool KyrAdaTable::AlterImpl() {
  Status().SetCode(KyrStatusCode::Success);
  KyrConnection* connection = GetConnection();
  if (!connection || !GetColumns() || !GetStoredColumns()) {
    Status().SetConnectionLost();
    return false;
  }
  // Inside the caller's transaction the statements are the caller's to commit or take back.
  const bool ours = connection->GetTransactionDepth() == 0;
  const bool autoCommit = connection->IsAutoCommit();
  if (ours && !connection->BeginTrans()) {
    Status() = connection->Status();
    return false;
  }
  const String keyName = GetPrimaryKeyName();
  const ODbRef<KyrColumns> before(connection->CreateColumns(*GetStoredColumns()));
  bool altered = AlterChangedColumns() && AddNewColumns() && DropRemovedColumns() &&
                 DropChangedPrimaryKey() &&
                 (!GetPrimaryKeyName().empty() || Succeeded(CreatePrimaryKey()));
  if (ours) {
    if (altered && !connection->CommitTrans()) {
      Status() = connection->Status();
      altered = false;
    }
    if (!altered) connection->RollbackTrans();
    // The connection goes on as it was before the alteration.
    if (autoCommit && !connection->IsAutoCommit()) connection->SetAutoCommit(true);
  }
  if (!altered) ReadStructureAfterFailure(keyName, *before);
  return altered;
}

// The key is named whenever it exists, so an empty name means that it was dropped on the way
// (or that there was none): the edited key columns are its columns now, even when they are the
// ones it had, which the ODBC table would take for a key still standing.
bool KyrAdaTable::CreatePrimaryKey() {
  return KyrSqlTable::CreatePrimaryKey();  // NOLINT(bugprone-parent-virtual-call): see above
}

bool KyrAdaTable::AlterColumn(const KyrColumn* stored, const KyrColumn* edited) {
  if (stored->flags.Has(ColumnFlag::NotAlterable)) {
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError,
                 KyrResId(KyrMessage::ColumnNotModifiable), 0, {});
    return false;
  }
  // A stamp can be given to a column but not taken away.
  if (IsStamped(*stored) && !IsStamped(*edited)) return Refuse(*edited);
  const bool typeChanged = !stored->CompareWithOutName(*edited, 0);
  const bool nullabilityChanged =
      stored->flags.Has(ColumnFlag::Nullable) != edited->flags.Has(ColumnFlag::Nullable);
  // The definition without NOT NULL and without the stamp: both follow by statements of their
  // own. It is made first, so that a type the server lacks leaves the key standing.
  String statement;
  if (typeChanged) {
    const ODbRef<KyrColumn> definition(edited->Clone());
    definition->flags.Set(ColumnFlag::Nullable);
    statement = "ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " COLUMN ";
    if (!GenerateColumnCommand(statement, *definition, false)) return false;
  }
  // The server changes no column of the primary key while the key stands; the key's steps
  // add it again.
  if (edited->flags.Has(kPrimaryKey) && !DropPrimaryKeyOnce()) return false;
  if (typeChanged && !Execute(statement)) return false;
  if (nullabilityChanged &&
      !Execute(ColumnStatement(*edited) +
               (edited->flags.Has(ColumnFlag::Nullable) ? " DEFAULT NULL " : " NOT NULL")))
    return false;
  // A new definition or DEFAULT NULL replaced the stamp; a column that had none gets it now.
  const bool stampLost =
      IsStamped(*stored) &&
      (typeChanged || (nullabilityChanged && edited->flags.Has(ColumnFlag::Nullable)));
  if (IsStamped(*edited) && (!IsStamped(*stored) || stampLost) &&
      !Execute(ColumnStatement(*edited) + (IsStamped(*stored) ? " ALTER" : " ADD") +
               " DEFAULT STAMP"))
    return false;
  return true;
}

bool KyrAdaTable::DropPrimaryKey() {
  return Execute("ALTER TABLE " + StatementName(NameUsage::TableDefinitions) + " DROP PRIMARY KEY");
}

KyrIndex* KyrAdaTable::CreateIndexImpl() { return new KyrAdaIndex(this); }

bool KyrAdaTable::RenameImpl(const String& name) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  if (name == GetName()) return true;
  String table;
  if (!GetSchema().empty()) table = connection->IdentifierQuotation(GetSchema()) + '.';
  table += connection->IdentifierQuotation(GetName());
  return Execute("RENAME TABLE " + table + " TO " + connection->IdentifierQuotation(name));
}

}  // namespace kyr
