#pragma once

#include "kyr/drivers/cli/index.h"

namespace kyr {

/// An index of an Adabas D table: read from the catalog like an ODBC index, and the key index
/// also when the server named it SYSPRIMARYKEYINDEX; made with CREATE [UNIQUE] INDEX and
/// dropped with DROP INDEX [qualifier.]name alone, which can reach no other kind of object.
class KyrAdaIndex : public KyrODBCIndex {
 public:
  using KyrODBCIndex::KyrODBCIndex;

 protected:
  bool DropImpl() override;
  bool OpenImpl() override;
};

}  // namespace kyr
