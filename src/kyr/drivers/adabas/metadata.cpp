#include "kyr/drivers/adabas/metadata.h"

#include "kyr/drivers/adabas/connection.h"

namespace kyr {

KyrAdaMetaData::KyrAdaMetaData(KyrAdaConnection* connection) : KyrODBCMetaData(connection) {}

bool KyrAdaMetaData::isCapableImpl(std::int16_t capability) const {
  switch (static_cast<MetaCapability>(capability)) {
    case MetaCapability::ColumnAliases:
    case MetaCapability::Relations:
      return true;
    default:
      return KyrODBCMetaData::isCapableImpl(capability);
  }
}

}  // namespace kyr
