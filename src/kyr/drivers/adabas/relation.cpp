#include "kyr/drivers/adabas/relation.h"

#include <optional>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/drivers/adabas/connection.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/foreign_keys.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrAdaRelation)

namespace {

constexpr CursorOptions kCatalogCursor{CursorOption::ReadOnly, CursorOption::ForwardOnly};
constexpr const char* kForeignKeys = "SELECT * FROM DOMAIN.SHOW_FOREIGN_KEY";

/// The columns of DOMAIN.SHOW_FOREIGN_KEY.
enum ForeignKeyColumn : std::size_t {
  kOwner = 1,
  kTable = 2,
  kColumns = 3,
  kName = 4,
  kReferencedOwner = 5,
  kReferencedTable = 6,
  kReferencedColumns = 7,
  kDeleteRule = 8,
};

std::uint16_t DeleteRule(const KyrCatalogRow& row) {
  if (row.IsNull(kDeleteRule)) return RelationRule::None;
  const String text = row.Text(kDeleteRule);
  if (text == "DELETE CASCADE") return RelationRule::Cascade;
  if (text == "DELETE SET NULL") return RelationRule::SetNull;
  if (text == "DELETE SET DEFAULT") return RelationRule::SetDefault;
  return RelationRule::Restrict;
}

/// The columns of the pairs, quoted and separated by ','.
String PairList(KyrConnection& connection, const KyrColumns& pairs, bool referenced) {
  String list;
  for (std::uint16_t i = 1; i < pairs.Count(); ++i) {
    const KyrColumn* pair = pairs.at(i);
    const String name = !referenced ? pair->name
                        : pair->IsA(KyrColumnRelation::StaticType())
                            ? static_cast<const KyrColumnRelation*>(pair)->relatedName
                            : String();
    if (i > 1) list += ',';
    list += connection.IdentifierQuotation(name);
  }
  return list;
}

}  // namespace

String KyrAdaRelation::CreateStatement(KyrConnection& connection) const {
  String statement =
      "ALTER TABLE " + connection.QuoteTableName(GetReferencingTable()) + " FOREIGN KEY ";
  if (!GetName().empty() && !IsTempName(GetName()))
    statement += connection.IdentifierQuotation(GetName());
  const KyrColumns& pairs = *GetColumns();
  statement += " ( " + PairList(connection, pairs, false) + ") REFERENCES " +
               connection.QuoteTableName(GetReferencedTable()) + " (" +
               PairList(connection, pairs, true) + ")";
  switch (GetDeleteRule()) {
    case RelationRule::Cascade:
      return statement + " ON DELETE CASCADE ";
    case RelationRule::SetNull:
      return statement + " ON DELETE SET NULL ";
    case RelationRule::SetDefault:
      return statement + " ON DELETE DEFAULT ";
    default:
      return statement;
  }
}

String KyrAdaRelation::DropStatement(KyrConnection& connection) const {
  String statement =
      "ALTER TABLE " + connection.QuoteTableName(GetReferencingTable()) + " DROP FOREIGN KEY ";
  if (!GetName().empty() && !IsTempName(GetName()))
    statement += connection.IdentifierQuotation(GetName());
  return statement;
}

void KyrAdaConnection::FillAllRelations(KyrRelationList& relations) {
  // The rows are read whole first: opening their tables reads the catalog again.
  std::vector<KyrListedForeignKey> keys;
  KyrCursor* cursor = CreateCursor(1, kCatalogCursor.ToBits());
  if (!cursor) return;
  cursor->AddRef();
  if (cursor->Open(kForeignKeys, false, KyrCursor::kKeep, KyrCursor::kKeep)) {
    const KyrCatalogRow row(*cursor);
    if (!row.OnRow()) cursor->Move(KyrCursorPosition::Next, 1);
    for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
      keys.push_back({row.IsNull(kName) ? KyrRelation::CreateTempName() : row.Text(kName),
                      TrimBlanks(row.Text(kOwner)) + '.' + row.Text(kTable),
                      TrimBlanks(row.Text(kReferencedOwner)) + '.' + row.Text(kReferencedTable),
                      RelationRule::None, DeleteRule(row), SplitColumnList(row.Text(kColumns)),
                      SplitColumnList(row.Text(kReferencedColumns))});
    }
  }
  cursor->ReleaseRef();
  AppendListedRelations(
      *this, keys, [this](const String& name) { return new KyrAdaRelation(this, name); },
      relations);
}

}  // namespace kyr
