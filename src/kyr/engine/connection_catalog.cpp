#include <algorithm>
#include <limits>

#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/tools.h"

namespace kyr {
namespace {

std::uint16_t ClampCount(std::size_t count) {
  return static_cast<std::uint16_t>(
      std::min<std::size_t>(count, std::numeric_limits<std::uint16_t>::max()));
}

bool NamesEqual(const String& a, const String& b, bool caseSensitive) {
  return caseSensitive ? a == b : EqualsIgnoreCase(a, b);
}

}  // namespace

// Tables and views of the source.

void KyrConnection::MakeTableNameMap() {
  tableNames_ = std::make_unique<KyrStringStlMap>(HasCaseSensitiveTableNames());
  tableNamesRead_ = false;
  TableNamesChanged();
}

void KyrConnection::FillTableNamesNow() {
  if (!tableNames_) MakeTableNameMap();
  tableNames_->clear();
  TableNamesChanged();
  FillTableNames(tableNames_.get());
  TableNamesChanged();
  tableNamesRead_ = true;
}

std::uint16_t KyrConnection::GetTableCount() {
  if (!CountsAsOpen()) return 0;
  CallHook(&KyrEnvironment::beginHook);
  CallHook(&KyrEnvironment::progressHook);
  FillTableNamesNow();
  CallHook(&KyrEnvironment::endHook);
  return ClampCount(tableNames_->size());
}

String KyrConnection::GetTableName(std::uint16_t index) const {
  if (!tableNames_) return {};
  if (tableNamesByPosition_.size() != tableNames_->size()) {
    tableNamesByPosition_.clear();
    tableNamesByPosition_.reserve(tableNames_->size());
    for (const auto& entry : *tableNames_) tableNamesByPosition_.push_back(&entry.first);
  }
  return index < tableNamesByPosition_.size() ? *tableNamesByPosition_[index] : String();
}

void KyrConnection::AddTableName(const String& name, bool isTable) {
  if (!tableNames_) return;
  if (tableNames_->insert_or_assign(name, isTable).second) TableNamesChanged();
}

bool KyrConnection::ReplaceTableName(const String& oldName, const String& newName) {
  if (!tableNames_) return false;
  const auto old = tableNames_->find(oldName);
  if (old == tableNames_->end()) return false;
  const bool isTable = old->second;
  tableNames_->erase(old);
  tableNames_->insert_or_assign(newName, isTable);
  TableNamesChanged();
  return true;
}

bool KyrConnection::RemoveTableName(const String& name) {
  if (!tableNames_ || tableNames_->erase(name) == 0) return false;
  TableNamesChanged();
  return true;
}

bool KyrConnection::IsView(const String& name) const {
  if (!tableNames_) return false;
  const auto found = tableNames_->find(name);
  return found == tableNames_->end() || !found->second;
}

bool KyrConnection::DoRefresh() {
  FillTableNamesNow();
  return true;
}

// Relations.

std::uint16_t KyrConnection::GetRelationCount() {
  if (!CountsAsOpen()) return 0;
  if (relations_.Empty() && meta::IsCapable(GetMetaData(), MetaCapability::Relations)) {
    CallHook(&KyrEnvironment::beginHook);
    // The relations are read table by table, so the tables must be known first.
    if (!tableNamesRead_) FillTableNamesNow();
    FillAllRelations(relations_);
    CallHook(&KyrEnvironment::endHook);
  }
  return ClampCount(relations_.Count());
}

String KyrConnection::GetRelationName(std::uint16_t index) const {
  const KyrRelation* relation = relations_.GetObject(index);
  return relation ? relation->GetName() : String();
}

KyrRelation* KyrConnection::OpenRelation(std::uint16_t index) {
  return Answer(GetRelationCount() == 0 ? nullptr : relations_.GetObject(index));
}

KyrRelation* KyrConnection::OpenRelation(const String& name) {
  KyrRelation* relation = GetRelationCount() == 0 ? nullptr : relations_.Find(name);
  // None of that name is no data; an error of reading the list stays.
  if (!relation && Status().IsSuccess()) Status().Set(KyrStatusCode::NoData);
  return Answer(relation);
}

bool KyrConnection::HasRelation(const String& name) const {
  return relations_.Find(name) != nullptr;
}

KyrRelation* KyrConnection::CreateRelation(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  if (relations_.Find(name)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                      DBObject::Relation, name);
    return Answer(nullptr);
  }
  KyrRelation* relation = CreateRelationImpl(name);
  if (relation) relations_.InsertAt(relation->GetName(), relation);
  return Answer(relation);
}

void KyrConnection::FillAllRelations(KyrRelationList& relations) {
  if (!tableNames_) return;
  std::vector<String> tables;
  for (const auto& [name, isTable] : *tableNames_)
    if (isTable) tables.push_back(name);
  for (const String& table : tables) FillRelations(relations, table);
}

// Columns and data types.

KyrColumns* KyrConnection::CreateColumns() {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return nullptr;
  }
  return new KyrColumns(*this);
}

KyrColumns* KyrConnection::CreateColumns(const KyrColumns& other) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return nullptr;
  }
  return new KyrColumns(*this, other);
}

KyrColumn* KyrConnection::CreateColumn(const String& name, KyrDatabaseType type,
                                       std::uint32_t length, std::uint16_t scale,
                                       ColumnFlags flags) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return nullptr;
  }
  if (identifierCase_ == IdentifierCase::CaseSensitive) flags.Set(ColumnFlag::CaseSensitiveName);
  std::uint32_t formatKey = 0;
  if (const KyrEnvironment* environment = GetEnvironment();
      environment && environment->GetNumberFormatter())
    formatKey = KyrTools::DefaultFormat(*environment->GetNumberFormatter(), type, scale);
  return new KyrColumn(name, type, length, scale, flags, formatKey);
}

KyrColumn* KyrConnection::CreateColumn(const KyrColumn& column) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return nullptr;
  }
  return column.Clone();
}

bool KyrConnection::IsTypeAvailable(KyrDatabaseType type) const {
  if (type == KyrDatabaseType::Bookmark) return true;
  return std::any_of(types_.begin(), types_.end(), [type](const auto& info) {
    return info->type == type ||
           (type == KyrDatabaseType::Currency && info->flags.Has(TypeInfoFlag::Currency));
  });
}

const KyrTypeInfo* KyrConnection::GetColumnTypeInfo(const KyrColumn& column) const {
  const bool nullable = column.flags.Has(ColumnFlag::Nullable);
  const bool autoIncrement = column.flags.Has(ColumnFlag::AutoIncrement);
  const bool hidden = column.flags.Has(ColumnFlag::Hidden);
  const KyrTypeInfo* fallback = nullptr;
  for (const auto& info : types_) {
    if (info->type == column.type) {
      const bool fits = (info->precision == 0 || info->precision >= column.length) &&
                        (info->maximumScale == 0 || info->maximumScale >= column.scale) &&
                        (info->flags.Has(TypeInfoFlag::Nullable) || !nullable) &&
                        info->flags.Has(TypeInfoFlag::RowVersion) == hidden;
      if (!fits) continue;
      const bool infoAutoIncrement = info->flags.Has(TypeInfoFlag::AutoIncrement);
      if (infoAutoIncrement == autoIncrement) return info.get();
      if (infoAutoIncrement) fallback = info.get();
    } else if (column.type == KyrDatabaseType::Currency &&
               info->flags.Has(TypeInfoFlag::Currency)) {
      // A money type that may hold NULL fits any currency column; one that may not, only a
      // column that may not either.
      if (info->flags.Has(TypeInfoFlag::Nullable) || !nullable) return info.get();
    }
  }
  return fallback;
}

const KyrTypeInfo* KyrConnection::GetColumnTypeInfo(const String& typeName) const {
  const bool caseSensitive = identifierCase_ == IdentifierCase::CaseSensitive;
  for (const auto& info : types_)
    if (NamesEqual(info->typeName, typeName, caseSensitive)) return info.get();
  return nullptr;
}

const KyrTypeInfo* KyrConnection::GetColumnTypeInfo(KyrDatabaseType type) const {
  for (const auto& info : types_)
    if (info->type == type) return info.get();
  return nullptr;
}

const KyrTypeInfo* KyrConnection::GetColumnTypeInfo(const String& typeName, std::int32_t precision,
                                                    std::uint8_t scale, bool nullable,
                                                    std::int32_t minimumScale) const {
  const bool caseSensitive = identifierCase_ == IdentifierCase::CaseSensitive;
  const auto asSignedByte = [](std::int32_t value) { return static_cast<std::int8_t>(value); };
  for (const auto& info : types_) {
    if (asSignedByte(info->minimumScale) == asSignedByte(minimumScale) &&
        static_cast<std::int64_t>(info->precision) >= precision && info->maximumScale >= scale &&
        (!nullable || info->flags.Has(TypeInfoFlag::Nullable)) &&
        NamesEqual(info->typeName, typeName, caseSensitive))
      return info.get();
  }
  return nullptr;
}

}  // namespace kyr
