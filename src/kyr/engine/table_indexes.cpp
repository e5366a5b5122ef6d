/*
 * Keeps two separate records of a table's indexes: the names the driver reports, read on demand,
 * and the list of index objects opened or created here. CreateIndex and OpenIndex enter an object
 * only once it has succeeded, and removal takes it out of the list before the base class detaches
 * it.
 */
#include <algorithm>
#include <limits>

#include "kyr/engine/connection.h"
#include "kyr/engine/index.h"
#include "kyr/engine/removal_pass.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"

namespace kyr {

// An empty name list counts as not yet read, so a table without indexes asks the driver at each
// call.
std::uint16_t KyrTable::GetIndexCount() {
  if (!CountsAsOpen()) return 0;
  if (indexNames_.empty()) FillIndexNames(indexNames_);
  // Without the cap, 65536 names would be cast to 0.
  return static_cast<std::uint16_t>(
      std::min<std::size_t>(indexNames_.size(), std::numeric_limits<std::uint16_t>::max()));
}

String KyrTable::GetIndexName(std::uint16_t index) {
  // GetIndexCount runs first and fills the names that are then read.
  return index < GetIndexCount() ? indexNames_[index] : String();
}

KyrIndex* KyrTable::CreateIndex(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(nullptr);
  }
  if (indexes_.Find(name)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists), DBObject::Index,
                      name);
    return Answer(nullptr);
  }
  KyrIndex* index = CreateIndexImpl();
  if (!index) {
    // Called for its effect on the status: a refusal without an error gets one.
    Succeeded(false);
    return Answer(nullptr);
  }
  if (!index->Create(name)) {
    // The status is saved first, as removal may destroy the index.
    Status() = index->Status();
    index->RemoveFromParent();
    return Answer(nullptr);
  }
  indexes_.InsertAt(name, index);
  return Answer(index);
}

KyrIndex* KyrTable::OpenIndex(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(nullptr);
  }
  if (KyrIndex* listed = indexes_.Find(name)) return Answer(listed);
  KyrIndex* index = CreateIndexImpl();
  if (!index) return Answer(nullptr);
  if (!index->Open(name)) {
    // An index that is not there leaves the table as it was (the check of answers knows this
    // look-up); one that cannot be read says why.
    if (index->Status().IsError() && index->Status().GetSQLState() != sqlstate::kNotFound)
      Status() = index->Status();
    index->RemoveFromParent();
    return Answer(nullptr);
  }
  indexes_.InsertAt(name, index);
  return Answer(index);
}

void KyrTable::Unlist(KyrIndex* index) {
  indexes_.Remove(index);
  // A removal pass may be under way; it must not go on to an index that has left.
  KyrRemovalPass<KyrIndex>::Forget(removal_, index);
}

void KyrTable::RemoveChild(KyrObj* child) {
  if (!child) return;
  if (child->IsA(KyrIndex::StaticType())) Unlist(static_cast<KyrIndex*>(child));
  KyrObj::RemoveChild(child);
}

void KyrTable::RemoveChildren() {
  // The list is emptied up front, so the pass calls the base RemoveChild directly and skips the
  // unlisting.
  KyrRemovalPass<KyrIndex> pass(indexes_.TakeAll(), removal_);
  pass.Run([this](KyrIndex* index) { KyrObj::RemoveChild(index); });
}

}  // namespace kyr
