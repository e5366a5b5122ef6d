#pragma once

#include "kyr/drivers/cli/odbc_meta_data.h"

namespace kyr {

class KyrAdaConnection;

/// The descriptor of an Adabas D data source: the answers of the client's SQLGetInfo as the
/// ODBC descriptor reads them, except that column aliases and relations (foreign keys, which
/// every Adabas D server keeps) are offered without asking.
class KyrAdaMetaData : public KyrODBCMetaData {
 public:
  explicit KyrAdaMetaData(KyrAdaConnection* connection);

 protected:
  bool isCapableImpl(std::int16_t capability) const override;
};

}  // namespace kyr
