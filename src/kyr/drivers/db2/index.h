#pragma once

#include "kyr/drivers/cli/index.h"

namespace kyr {

class KyrDB2Table;

/// An index of a DB2 table: read from the catalog like an ODBC index, made with CREATE [UNIQUE]
/// INDEX in its table's schema unless it names another, and dropped with DROP INDEX
/// qualifier.name alone, which can reach no other kind of object.
class KyrDB2Index : public KyrODBCIndex {
 public:
  explicit KyrDB2Index(KyrDB2Table* table);

 protected:
  bool CreateImpl() override;
  bool DropImpl() override;
};

}  // namespace kyr
