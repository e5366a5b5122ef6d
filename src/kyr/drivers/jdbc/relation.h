#pragma once

#include "kyr/engine/relation.h"

namespace kyr {

/// A foreign key of a JDBC connection's database. It is read again from the catalog by the
/// name of its constraint (by its column pairs while it has a name of the engine's); a
/// referencing table that has no such key any more gives "S0002".
class KyrJDBCRelation : public KyrRelation {
  KYR_DECLARE_TYPE(KyrRelation)

 public:
  using KyrRelation::KyrRelation;

 protected:
  bool DoRefresh() override;
};

}  // namespace kyr
