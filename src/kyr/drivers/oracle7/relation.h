#pragma once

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

 protected:
  bool DoRefresh() override;
};

}  // namespace kyr
