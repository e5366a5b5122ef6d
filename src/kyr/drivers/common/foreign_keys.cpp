/*
 * Turns foreign-key rows of a catalog into key records, and makes or refreshes relation objects
 * from those records. ReadForeignKeys gathers rows into keys and ForeignKeyRule translates their
 * rules; AppendTableRelations then opens the tables of each key and passes it to
 * AppendForeignKeyRelation, which fills, opens and lists the relation. AppendListedRelations
 * reaches the same step from keys that a catalog gives in one row. RefreshRelation works on a
 * relation that already exists: MatchForeignKey picks its key, whose rules and pairs then replace
 * the old ones. New and refreshed relations alike get their pairs from FillRelationPairs, which
 * looks the names up in the stored columns of both tables.
 */
#include "kyr/drivers/common/foreign_keys.h"

#include <algorithm>

#include "kyr/cursor/cursor.h"
#include "kyr/drivers/common/catalog_row.h"
#include "kyr/engine/column_relation.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/status.h"
#include "kyr/engine/table.h"

namespace kyr {
namespace {

enum ForeignKeyColumn : std::size_t {
  kPkCatalog = 1,
  kPkSchema = 2,
  kPkTable = 3,
  kPkColumn = 4,
  kFkColumn = 8,
  kKeySequence = 9,
  kUpdateRule = 10,
  kDeleteRule = 11,
  kFkName = 12,
};

/// The referential rules of the catalogs.
enum CatalogRule : std::int64_t {
  kCascade = 0,
  kRestrict = 1,
  kSetNull = 2,
  kNoAction = 3,
  kSetDefault = 4,
};

// Pairs start at position 1 of the relation's columns, so two pairs mean a count of 3, and
// position i belongs to key.pairs[i - 1]. Order matters: A-X, B-Y is not the same as B-Y, A-X.
bool SamePairs(const KyrRelation& relation, const KyrForeignKey& key) {
  const KyrColumns& columns = *relation.GetColumns();
  if (columns.Count() != key.pairs.size() + 1) return false;
  for (std::uint16_t i = 1; i < columns.Count(); ++i) {
    const auto* pair = dynamic_cast<const KyrColumnRelation*>(columns.at(i));
    if (!pair || pair->name != key.pairs[i - 1].referencing ||
        pair->relatedName != key.pairs[i - 1].referenced)
      return false;
  }
  return true;
}

}  // namespace

std::uint16_t ForeignKeyRule(std::optional<std::int64_t> rule, std::uint16_t otherRule) {
  if (!rule) return RelationRule::None;
  switch (*rule) {
    case kCascade:
      return RelationRule::Cascade;
    case kRestrict:
    case kNoAction:
      return RelationRule::Restrict;
    case kSetNull:
      return RelationRule::SetNull;
    case kSetDefault:
      return RelationRule::SetDefault;
    // Only values outside 0 to 4 come here, and the lowest known bit wins: 5 gives Restrict, 6
    // gives SetNull, 12 gives SetDefault, and 8 has no known bit and gives otherRule. Cascade is 0
    // and has no bit to find.
    default:
      // Some catalogs combine the rules as bits of the same values.
      if (*rule & kRestrict) return RelationRule::Restrict;
      if (*rule & kSetNull) return RelationRule::SetNull;
      if (*rule & kSetDefault) return RelationRule::SetDefault;
      return otherRule;
  }
}

std::vector<KyrForeignKey> ReadForeignKeys(KyrCursor& cursor, const KyrForeignKeyReading& reading) {
  std::vector<KyrForeignKey> keys;
  const KyrCatalogRow row(cursor);
  // By position: the vector may move.
  std::optional<std::size_t> unnamed;
  // The move stands in the loop header so that a skipped row still advances the cursor.
  for (; row.OnRow(); cursor.Move(KyrCursorPosition::Next, 1)) {
    const std::optional<std::int64_t> sequence = row.Number(kKeySequence);
    if (!sequence) {
      if (reading.endAtMissingSequence) break;
      continue;
    }
    const String name = row.Text(kFkName);
    const String referenced = ComposeTableName(
        row.Text(kPkCatalog), reading.useCatalog && !row.IsNull(kPkCatalog), reading.separator,
        row.Text(kPkSchema), reading.useSchema && !row.IsNull(kPkSchema), row.Text(kPkTable));
    std::optional<std::size_t> key;
    if (!name.empty()) {
      // The name alone does not identify a key: rows named FK1 that refer to two tables become two
      // keys.
      const auto found = std::find_if(keys.begin(), keys.end(), [&](const KyrForeignKey& k) {
        return k.name == name && k.referenced == referenced;
      });
      if (found != keys.end()) key = static_cast<std::size_t>(found - keys.begin());
    } else if (*sequence != 1 && unnamed) {
      // An unnamed row continues the latest unnamed key unless its sequence is 1, so the sequences
      // 1, 2, 1 give a key of two pairs and a key of one. The referenced table is not compared
      // here.
      key = unnamed;
    }
    if (!key) {
      keys.push_back({name,
                      referenced,
                      ForeignKeyRule(row.Number(kUpdateRule), reading.otherRule),
                      ForeignKeyRule(row.Number(kDeleteRule), reading.otherRule),
                      {}});
      key = keys.size() - 1;
      // A new named key also ends the unnamed one before it; an unnamed row with sequence 2 after
      // it begins a key of its own.
      unnamed.reset();
      if (name.empty()) unnamed = key;
    }
    keys[*key].pairs.push_back({*sequence, row.Text(kFkColumn), row.Text(kPkColumn)});
  }
  // Interleaved rows may arrive out of key order. Rows with equal sequence numbers keep the order
  // in which they were read.
  for (KyrForeignKey& key : keys)
    std::stable_sort(key.pairs.begin(), key.pairs.end(),
                     [](const KyrForeignKey::Pair& a, const KyrForeignKey::Pair& b) {
                       return a.sequence < b.sequence;
                     });
  return keys;
}

bool FillRelationPairs(KyrRelation& relation, const KyrForeignKey& key, const KyrTable& referencing,
                       const KyrTable& referenced) {
  // All columns are looked up before the relation is touched, which is what lets a failure leave
  // its old pairs in place.
  std::vector<std::pair<const KyrColumn*, String>> pairs;
  for (const KyrForeignKey::Pair& pair : key.pairs) {
    const KyrColumn* column = referencing.GetStoredColumns()->Find(pair.referencing);
    if (!column || !referenced.GetStoredColumns()->Find(pair.referenced)) return false;
    pairs.emplace_back(column, pair.referenced);
  }
  KyrColumns& columns = *relation.GetColumns();
  columns.Reset();
  for (const auto& [column, related] : pairs) {
    KyrColumnRelation* made = relation.CreateColumn(*column, related);
    // The position is taken before Append, while the count is still the index that the new pair
    // will get.
    made->position = columns.Count();
    columns.Append(made);
  }
  return true;
}

bool AppendForeignKeyRelation(const KyrForeignKey& key, const String& referencingName,
                              const KyrTable& referencing, const KyrTable& referenced,
                              const std::function<KyrRelation*(const String& name)>& make,
                              KyrKeyContainer<KyrRelation>& relations) {
  // The result is used at once, so `make` must return a relation for every name, the empty one
  // included.
  KyrRelation* relation = make(key.name);
  relation->SetReferencingTable(referencingName);
  relation->SetReferencedTable(key.referenced);
  relation->SetUpdateRule(key.updateRule);
  relation->SetDeleteRule(key.deleteRule);
  if (!FillRelationPairs(*relation, key, referencing, referenced)) {
    // Counted once and let go, the relation that is not listed goes.
    relation->AddRef();
    relation->ReleaseRef();
    return false;
  }
  relation->Open();
  // The list entry takes the name the relation reports, which can differ from key.name when `make`
  // chooses another, as for an unnamed key.
  relations.InsertAt(relation->GetName(), relation);
  return true;
}

void AppendTableRelations(KyrConnection& connection, const String& tableName,
                          const std::vector<KyrForeignKey>& keys,
                          const std::function<KyrRelation*(const String& name)>& make,
                          KyrKeyContainer<KyrRelation>& relations) {
  for (const KyrForeignKey& key : keys) {
    KyrTable* referenced = connection.OpenTable(key.referenced);
    if (!referenced) continue;
    KyrTable* referencing = connection.OpenTable(tableName);
    // Every key shares this referencing table, so further keys could not succeed either. Relations
    // appended before stay in the list.
    if (!referencing) return;
    AppendForeignKeyRelation(key, tableName, *referencing, *referenced, make, relations);
  }
}

const KyrForeignKey* MatchForeignKey(
    const std::vector<KyrForeignKey>& keys, const KyrRelation& relation,
    const std::function<bool(const KyrForeignKey&)>& refersToReferenced,
    const std::function<bool(const String&)>& isListed) {
  // A temporary name is not one the data source knows, so such a relation has to be recognised by
  // its content. In each case the first key that fits is taken.
  const bool temporary = KyrRelation::IsTempName(relation.GetName());
  for (const KyrForeignKey& key : keys) {
    if (!refersToReferenced(key)) continue;
    if (!temporary) {
      if (key.name == relation.GetName()) return &key;
    } else if (relation.GetColumns()->Count() > 1) {
      // With pairs present only an exact match counts; there is no falling back to an unlisted
      // key.
      if (SamePairs(relation, key)) return &key;
    } else if (key.name.empty() || !isListed(key.name)) {
      // If FK1 and FK2 both lead to the table and FK1 is already listed, the relation takes FK2. A
      // key without a name cannot be looked up and is taken as it comes.
      return &key;
    }
  }
  return nullptr;
}

// Tables are compared by address, so `referenced` must be the object that the connection hands out
// for that name. When a column is missing, the new name and rules are already set while the old
// pairs remain.
bool RefreshRelation(KyrConnection& connection, KyrRelation& relation,
                     const std::vector<KyrForeignKey>& keys, const KyrTable& referencing,
                     const KyrTable& referenced) {
  KyrStatus& status = relation.Status();
  const KyrForeignKey* match = MatchForeignKey(
      keys, relation,
      [&](const KyrForeignKey& key) { return connection.OpenTable(key.referenced) == &referenced; },
      [&](const String& name) { return connection.HasRelation(name); });
  if (!match) {
    status.SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::Relation,
                    relation.GetName());
    return false;
  }
  if (!match->name.empty()) relation.SetName(match->name);
  relation.SetUpdateRule(match->updateRule);
  relation.SetDeleteRule(match->deleteRule);
  // The key names a column that the open table objects do not have: a general error, with
  // the standard texts.
  if (!FillRelationPairs(relation, *match, referencing, referenced))
    status.Set(KyrStatusCode::Error);
  // An error that the status held before the call also makes this false, so callers reset it
  // first, as RefreshingConnection does.
  return status.IsSuccess();
}

std::vector<String> SplitColumnList(const String& list) {
  std::vector<String> names;
  std::size_t start = 0;
  while ((start = list.find_first_not_of(' ', start)) != String::npos) {
    // The last name has no blank after it: find answers npos, which min cuts to the list's size,
    // and the next search then ends the loop. " A  BC" gives "A" and "BC"; an empty list gives no
    // names.
    const std::size_t end = std::min(list.find(' ', start), list.size());
    names.push_back(list.substr(start, end - start));
    start = end;
  }
  return names;
}

String TrimBlanks(const String& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == String::npos) return {};
  // For " A B " the first non-blank is at 1 and the last at 3, so 3 characters, "A B", are kept.
  // Only spaces are cut, not tabs.
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

void AppendListedRelations(KyrConnection& connection, const std::vector<KyrListedForeignKey>& keys,
                           const std::function<KyrRelation*(const String& name)>& make,
                           KyrKeyContainer<KyrRelation>& relations) {
  for (const KyrListedForeignKey& listed : keys) {
    // The loop below indexes both lists with one counter, so they must be equally long.
    if (listed.columns.empty() || listed.columns.size() != listed.referencedColumns.size())
      continue;
    KyrTable* referencing = connection.OpenTable(listed.referencing);
    // The referenced table is opened only after the referencing one, so a single null test covers
    // both.
    KyrTable* referenced = referencing ? connection.OpenTable(listed.referenced) : nullptr;
    if (!referenced) continue;
    KyrForeignKey key{listed.name, listed.referenced, listed.updateRule, listed.deleteRule, {}};
    // The place in the list serves as the sequence, counted from 1 as in catalog rows.
    for (std::size_t i = 0; i < listed.columns.size(); ++i)
      key.pairs.push_back(
          {static_cast<std::int64_t>(i + 1), listed.columns[i], listed.referencedColumns[i]});
    AppendForeignKeyRelation(key, listed.referencing, *referencing, *referenced, make, relations);
  }
}

}  // namespace kyr
