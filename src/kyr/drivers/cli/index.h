#pragma once

#include "kyr/engine/index.h"

namespace kyr {

/// An index of an ODBC table: its keys come from SQLStatistics, it is made with CREATE INDEX and
/// removed with the first of the server's forms of DROP INDEX that works, or, for the index that
/// the catalog names the table's key, with ALTER TABLE ... DROP CONSTRAINT first.
class KyrODBCIndex : public KyrIndex {
 public:
  using KyrIndex::KyrIndex;

 protected:
  bool CreateImpl() override;
  bool DropImpl() override;
  bool OpenImpl() override;
  /// Drops the index with DROP INDEX [qualifier.]name alone, which can reach no other kind of
  /// object: for servers whose indexes have names of their own.
  bool DropIndexByName();
};

}  // namespace kyr
