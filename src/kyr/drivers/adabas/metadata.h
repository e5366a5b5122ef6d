#pragma once

#include "kyr/drivers/cli/odbc_meta_data.h"

namespace kyr {

class KyrAdaConnection;

/// The descriptor of an Adabas D data source: the answers of the client's SQLGetInfo as the
/// ODBC descriptor reads them, except for what every Adabas D server has alike, which is
/// answered without asking: column aliases and relations (foreign keys) are offered, indexes
/// and views exist, identifiers are upper case unless quoted, the grammar is the core one at
/// entry level with outer joins, and foreign keys have every delete rule but no update rule.
class KyrAdaMetaData : public KyrODBCMetaData {
 public:
  explicit KyrAdaMetaData(KyrAdaConnection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
};

}  // namespace kyr
