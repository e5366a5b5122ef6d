// The connection's reading of all relations from the DB2 catalog.

#include <optional>
#include <vector>

#include "kyr/cursor/cursor.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/foreign_keys.h"
#include "kyr/drivers/db2/connection.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr {
namespace {

constexpr CursorOptions kCatalogCursor{CursorOption::ReadOnly, CursorOption::ForwardOnly};
constexpr const char* kReferences = "SELECT * FROM SYSCAT.REFERENCES";

/// The columns of SYSCAT.REFERENCES that are read. Servers differ in the columns they have and
/// in their order, so each is found by its name.
struct ReferenceColumns {
  std::size_t name = 0, schema = 0, table = 0, parentSchema = 0, parentTable = 0, deleteRule = 0,
              updateRule = 0, keyColumns = 0, parentColumns = 0;

  bool Find(const KyrColumns& columns) {
    const std::pair<const char*, std::size_t*> wanted[] = {
        {"CONSTNAME", &name},
        {"TABSCHEMA", &schema},
        {"TABNAME", &table},
        {"REFTABSCHEMA", &parentSchema},
        {"REFTABNAME", &parentTable},
        {"DELETERULE", &deleteRule},
        {"UPDATERULE", &updateRule},
        {"FK_COLNAMES", &keyColumns},
        {"PK_COLNAMES", &parentColumns},
    };
    for (const auto& [column, position] : wanted) {
      const KyrColumn* found = columns.Find(column);
      if (!found) return false;
      *position = found->position;
    }
    return true;
  }
};

/// A rule as the catalog writes it: one letter (A no action and R restrict, C cascade, N set
/// null), or a statement's words.
std::uint16_t Rule(const KyrCatalogRow& row, std::size_t column) {
  if (row.IsNull(column)) return RelationRule::None;
  const String text = TrimBlanks(row.Text(column));
  if (text == "C" || text == "DELETE CASCADE") return RelationRule::Cascade;
  if (text == "N" || text == "DELETE SET NULL") return RelationRule::SetNull;
  if (text == "DELETE SET DEFAULT") return RelationRule::SetDefault;
  return RelationRule::Restrict;
}

String TableName(const KyrCatalogRow& row, std::size_t schema, std::size_t table) {
  String name;
  if (!row.IsNull(schema)) name = TrimBlanks(row.Text(schema)) + '.';
  return name + TrimBlanks(row.Text(table));
}

}  // namespace

void KyrDB2Connection::FillAllRelations(KyrRelationList& relations) {
  // The rows are read whole first: opening their tables reads the catalog again.
  std::vector<KyrListedForeignKey> references;
  KyrCursor* cursor = CreateCursor(1, kCatalogCursor.ToBits());
  if (!cursor) return;
  cursor->AddRef();
  ReferenceColumns columns;
  if (cursor->Open(kReferences, false, KyrCursor::kKeep, KyrCursor::kKeep) &&
      columns.Find(*cursor->GetResultColumns())) {
    const KyrCatalogRow row(*cursor);
    // An opened statement may stand before its first row.
    if (!row.OnRow()) cursor->Move(KyrCursorPosition::Next, 1);
    for (; row.OnRow(); cursor->Move(KyrCursorPosition::Next, 1)) {
      references.push_back(
          {row.IsNull(columns.name) ? String() : TrimBlanks(row.Text(columns.name)),
           TableName(row, columns.schema, columns.table),
           TableName(row, columns.parentSchema, columns.parentTable), Rule(row, columns.updateRule),
           Rule(row, columns.deleteRule), SplitColumnList(row.Text(columns.keyColumns)),
           SplitColumnList(row.Text(columns.parentColumns))});
    }
  }
  cursor->ReleaseRef();
  // A key whose columns cannot be found is left out; the other keys stay.
  AppendListedRelations(
      *this, references, [this](const String& name) { return new KyrODBCRelation(this, name); },
      relations);
}

}  // namespace kyr
