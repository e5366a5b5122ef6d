/*
 * Reads foreign keys from the data dictionary and turns them into relations, for one table, for
 * the whole server, or to refresh a single relation. ReadForeignKeys does the catalog work; the
 * two list methods hand its keys to AppendRelations, while FillRelation picks the one key that
 * fits a relation and copies its name, rules and column pairs. During an update, KyrORCL7Relation
 * keeps the pairs being written in written_, because a key saved under a temporary name is
 * recognised by its pairs.
 */
#include <algorithm>

#include "kyr/drivers/common/catalog_row.h"
#include "kyr/drivers/common/foreign_keys.h"
#include "kyr/drivers/oracle7/catalog_cursor.h"
#include "kyr/drivers/oracle7/connection.h"
#include "kyr/drivers/oracle7/cursor.h"
#include "kyr/drivers/oracle7/relation.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/table.h"

namespace kyr {
namespace {

using oracle7::CatalogCursor;

// The letter by which the data dictionary marks a referential constraint.
constexpr char kForeignKey = 'R';

/// The columns of a constraint row.
enum ConstraintRow : std::size_t {
  kConstraintName = 1,
  kOwner = 3,
  kTableName = 4,
  kDeleteRule = 5,
  kReferencedConstraint = 6,
  kReferencedOwner = 7,
};
/// The columns of a constraint-column row.
enum ConstraintColumnRow : std::size_t {
  kPosition = 1,
  kColumnTable = 2,
  kColumnName = 3,
};

/// Whether the last move of a catalog cursor failed, rather than reached the end.
bool FetchFailed(const KyrCursor& cursor) {
  // NoData is no failure here: it is the status of a cursor that has moved past its last row.
  return !cursor.Status().IsSuccess() && cursor.Status().GetCode() != KyrStatusCode::NoData;
}

}  // namespace

KYR_DEFINE_TYPE(KyrORCL7Relation)

bool KyrORCL7Connection::ReadForeignKeys(const String& owner, const String& table,
                                         std::vector<ForeignKeyOf>& keys) {
  // Three cursors are needed because the constraint row must stay in place while the columns of
  // both its ends are read side by side.
  CatalogCursor constraints(*this);
  CatalogCursor columns(*this);
  CatalogCursor referencedColumns(*this);
  if (!constraints || !columns || !referencedColumns) return false;
  if (!constraints->OpenConstraints(kForeignKey, owner, table, {})) {
    Status() = constraints->Status();
    return false;
  }
  const KyrCatalogRow row(*constraints);
  const KyrCatalogRow column(*columns);
  const KyrCatalogRow referenced(*referencedColumns);
  for (; row.OnRow(); constraints->Move(KyrCursorPosition::Next, 1)) {
    ForeignKeyOf key;
    key.referencing = row.Text(kOwner) + "." + row.Text(kTableName);
    key.key.name = row.Text(kConstraintName);
    // Oracle's foreign keys have no update action, so this rule is fixed and not read. Of the
    // delete rules only CASCADE is singled out.
    key.key.updateRule = RelationRule::Restrict;
    key.key.deleteRule = EqualsIgnoreCase(row.Text(kDeleteRule), "CASCADE")
                             ? RelationRule::Cascade
                             : RelationRule::Restrict;
    if (!columns->OpenConstraintColumns(row.Text(kOwner), key.key.name) ||
        !referencedColumns->OpenConstraintColumns(row.Text(kReferencedOwner),
                                                  row.Text(kReferencedConstraint))) {
      // When the first open fails, the second is not tried, so the failure is in columns;
      // otherwise it is in referencedColumns.
      Status() = columns->Status().IsSuccess() ? referencedColumns->Status() : columns->Status();
      return false;
    }
    if (referenced.OnRow())
      key.key.referenced = row.Text(kReferencedOwner) + "." + referenced.Text(kColumnTable);
    // The pairs follow the key's positions and end with the shorter list.
    for (; column.OnRow() && referenced.OnRow();
         columns->Move(KyrCursorPosition::Next, 1),
         referencedColumns->Move(KyrCursorPosition::Next, 1)) {
      // A key on (A, B) that references (X, Y) gives the pairs A with X and B with Y.
      key.key.pairs.push_back(
          {column.NumberOr(kPosition, 0), column.Text(kColumnName), referenced.Text(kColumnName)});
    }
    // The pair loop also stops when a move fails. Without this test a key cut short would pass for
    // a complete one with fewer columns.
    if (FetchFailed(*columns) || FetchFailed(*referencedColumns)) {
      Status() = FetchFailed(*columns) ? columns->Status() : referencedColumns->Status();
      return false;
    }
    columns->Close();
    referencedColumns->Close();
    // A constraint for which no pair of columns came back is left out, so each key handed on has
    // at least one pair.
    if (!key.key.pairs.empty()) keys.push_back(std::move(key));
  }
  if (FetchFailed(*constraints)) {
    Status() = constraints->Status();
    return false;
  }
  return true;
}

void KyrORCL7Connection::AppendRelations(KyrRelationList& relations,
                                         const std::vector<ForeignKeyOf>& keys) {
  for (const ForeignKeyOf& key : keys) {
    // The list being filled is searched too, so of two keys with the same name the one that comes
    // first is kept.
    if (HasRelation(key.key.name) || relations.Find(key.key.name)) continue;
    KyrTable* referenced = OpenTable(key.key.referenced);
    // The referencing table is opened only once the referenced one is there, so a null here covers
    // both failures and the key is skipped.
    KyrTable* referencing = referenced ? OpenTable(key.referencing) : nullptr;
    if (!referencing) continue;
    AppendForeignKeyRelation(
        key.key, key.referencing, *referencing, *referenced,
        [&](const String& name) { return new KyrORCL7Relation(this, name); }, relations);
  }
}

void KyrORCL7Connection::FillAllRelations(KyrRelationList& relations) {
  std::vector<ForeignKeyOf> keys;
  // The result is not looked at: keys read before a failure are still listed.
  ReadForeignKeys({}, {}, keys);
  AppendRelations(relations, keys);
}

void KyrORCL7Connection::FillRelations(KyrRelationList& relations, const String& table) {
  String owner, name;
  if (!SplitTableName(table, owner, name)) return;
  std::vector<ForeignKeyOf> keys;
  ReadForeignKeys(owner, name, keys);
  AppendRelations(relations, keys);
}

bool KyrORCL7Connection::SplitTableName(const String& table, String& owner, String& name) {
  String catalog;
  // A catalog part is split off but not passed on. For the user SALES, the bare name ORDERS gives
  // the owner SALES and the name ORDERS.
  if (!QualifiedNameComponents(table, catalog, owner, name) || name.empty()) return false;
  // A name without owner is the user's.
  if (owner.empty()) owner = GetUser();
  return true;
}

bool KyrORCL7Connection::FillRelation(KyrORCL7Relation& relation) {
  // Callers look for errors on the relation, so what fails on the connection is copied from its
  // status into this one.
  KyrStatus& status = relation.Status();
  status.SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    status.SetSequenceError();
    return false;
  }
  // The constraint belongs to the owner of its referencing table, whoever the user is.
  KyrTable* referencing = OpenTable(relation.GetReferencingTable());
  KyrTable* referenced = referencing ? OpenTable(relation.GetReferencedTable()) : nullptr;
  String owner, table, referencedOwner, referencedName;
  if (!referencing || !referenced ||
      !SplitTableName(relation.GetReferencingTable(), owner, table) ||
      !SplitTableName(relation.GetReferencedTable(), referencedOwner, referencedName)) {
    status = Status();
    // A table may be missing without an error on the connection; NotFound then keeps false from
    // going with a success status.
    if (status.IsSuccess())
      status.SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Relation,
                      relation.GetName());
    return false;
  }
  std::vector<ForeignKeyOf> read;
  if (!ReadForeignKeys(owner, table, read)) {
    status = Status();
    return false;
  }
  std::vector<KyrForeignKey> keys;
  keys.reserve(read.size());
  // The referencing name can be dropped, as all keys read here belong to the one table asked for.
  for (ForeignKeyOf& key : read) keys.push_back(std::move(key.key));
  // A name given as OWNER.NAME names the constraint by its last part.
  const String& name = relation.GetName();
  const std::size_t dot = name.find('.');
  if (dot != String::npos && !KyrRelation::IsTempName(name)) {
    const String bare = name.substr(dot + 1);
    // For SALES.FK_ITEM under the owner SALES, the key FK_ITEM takes the full name, unless a key
    // already bears it. The matching below then sees the relation's own name, and SetName keeps
    // it.
    if (name.substr(0, dot) == owner &&
        std::none_of(keys.begin(), keys.end(),
                     [&](const KyrForeignKey& key) { return key.name == name; }))
      for (KyrForeignKey& key : keys)
        if (key.name == bare) key.name = name;
  }
  // Just written under a temporary name: the key of the pairs written, which the base has
  // taken from the relation before reading it back.
  const KyrForeignKey* match = nullptr;
  const auto& written = relation.WrittenPairs();
  // Pairs start at index 1, as in Update, so a count below 2 means that the relation holds none at
  // present.
  if (KyrRelation::IsTempName(name) && relation.GetColumns()->Count() < 2 && !written.empty()) {
    for (const KyrForeignKey& key : keys) {
      String keyOwner, keyName;
      // Owner and name are compared apart, so a bare name and a qualified one for the same table
      // agree. The sizes must be equal before std::equal runs, as it reads written as far as the
      // key's pairs go.
      if (!SplitTableName(key.referenced, keyOwner, keyName) || keyOwner != referencedOwner ||
          keyName != referencedName || key.pairs.size() != written.size())
        continue;
      // Order counts, and names must match exactly: (A, X), (B, Y) does not match a key that lists
      // (B, Y) first.
      if (std::equal(key.pairs.begin(), key.pairs.end(), written.begin(),
                     [](const KyrForeignKey::Pair& pair, const std::pair<String, String>& w) {
                       return pair.referencing == w.first && pair.referenced == w.second;
                     })) {
        match = &key;
        break;
      }
    }
    // There is no second try through MatchForeignKey, so a key just written is either found by its
    // pairs or reported as not found, rather than taken for another.
    if (!match) {
      status.SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Relation,
                      relation.GetName());
      return false;
    }
  }
  if (!match)
    match = MatchForeignKey(
        keys, relation,
        [&](const KyrForeignKey& key) {
          String keyOwner, keyName;
          return SplitTableName(key.referenced, keyOwner, keyName) && keyOwner == referencedOwner &&
                 keyName == referencedName;
        },
        [&](const String& listed) { return HasRelation(listed); });
  if (!match) {
    status.SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Relation,
                    relation.GetName());
    return false;
  }
  relation.SetName(match->name);
  relation.SetUpdateRule(match->updateRule);
  relation.SetDeleteRule(match->deleteRule);
  if (!FillRelationPairs(relation, *match, *referencing, *referenced)) {
    status.SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Relation,
                    relation.GetName());
    return false;
  }
  return true;
}

KyrRelation* KyrORCL7Connection::CreateRelationImpl(const String& name) {
  return new KyrORCL7Relation(this, name);
}

bool KyrORCL7Relation::Update() {
  // The pairs live only as long as the base's update. Emptied afterwards, they cannot steer a
  // later refresh, which then goes through MatchForeignKey.
  written_.clear();
  const KyrColumns& pairs = *GetColumns();
  for (std::uint16_t i = 1; i < pairs.Count(); ++i) {
    const auto* pair = dynamic_cast<const KyrColumnRelation*>(pairs.at(i));
    // An empty related name means the same column name on both sides: ITEM_ID alone is kept as
    // ITEM_ID with ITEM_ID.
    if (pair)
      written_.emplace_back(pair->name, pair->relatedName.empty() ? pair->name : pair->relatedName);
  }
  const bool updated = KyrRelation::Update();
  written_.clear();
  return Answer(updated);
}

bool KyrORCL7Relation::DoRefresh() {
  auto* connection = RefreshingConnection<KyrORCL7Connection>(*this);
  if (!connection) return false;
  return connection->FillRelation(*this);
}

}  // namespace kyr
