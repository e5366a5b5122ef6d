#pragma once

#include "kyr/drivers/cli/connection.h"

namespace kyr {

/// A foreign key of an Adabas D database, made with ALTER TABLE ... FOREIGN KEY [name] (...)
/// REFERENCES ... and its delete rule (CASCADE, SET NULL or DEFAULT; the update rule is not
/// written), dropped with ALTER TABLE ... DROP FOREIGN KEY name. It is read again from the
/// catalog by its name, or by its column pairs while it has a name of the engine's.
class KyrAdaRelation : public KyrODBCRelation {
  KYR_DECLARE_TYPE(KyrODBCRelation)

 public:
  using KyrODBCRelation::KyrODBCRelation;

 protected:
  String CreateStatement(KyrConnection& connection) const override;
  String DropStatement(KyrConnection& connection) const override;
};

}  // namespace kyr
