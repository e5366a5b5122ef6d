#pragma once

#include "kyr/drivers/cli/odbc_meta_data.h"

namespace kyr {

class KyrDB2Connection;

/// The descriptor of a DB2 data source: the ODBC 2 answers from the client's SQLGetInfo, but
/// what every DB2 server has is answered without asking: indexes and views exist, ordinary
/// identifiers are upper case and quoted ones case-sensitive, foreign keys restrict or set
/// NULL on update and also cascade on delete, the SQL is of entry level. Relations are offered
/// when the client reports the integrity enhancement facility. Outer joins are what the client's
/// SQL_OUTER_JOINS text says: 1 for "Y", 3 for "P", else none.
class KyrDB2MetaData : public KyrODBCMetaData {
 public:
  explicit KyrDB2MetaData(KyrDB2Connection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
  XaqAny getInfoImpl(std::int16_t information) const override;
  std::int16_t OuterJoins() const override;
};

}  // namespace kyr
