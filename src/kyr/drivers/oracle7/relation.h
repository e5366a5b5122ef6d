#pragma once

#include <utility>
#include <vector>

#include "kyr/engine/relation.h"

namespace kyr {

/// A foreign key of an Oracle 7 server, read from the data dictionary under the owner of its
/// referencing table. A refresh finds it again by its constraint name; while it has a name of
/// the engine's (the server named the constraint itself), by its column pairs, or, before it
/// has any, as the one key between its two tables that no listed relation stands for. Updates
/// never cascade; deletes cascade where the constraint says so.
class KyrORCL7Relation : public KyrRelation {
  KYR_DECLARE_TYPE(KyrRelation)

 public:
  using KyrRelation::KyrRelation;

  /// Creates the relation as the base does; one of a temporary name is then found among its
  /// table's keys by the pairs it was written with.
  bool Update() override;
  /// The referencing and referenced column names of the pairs that `Update` wrote; empty
  /// outside it.
  const std::vector<std::pair<String, String>>& WrittenPairs() const { return written_; }

 protected:
  bool DoRefresh() override;

 private:
  std::vector<std::pair<String, String>> written_;
};

}  // namespace kyr
