#pragma once

#include "kyr/engine/index.h"

namespace kyr {

/// An index of a JDBC table: its keys come from getIndexInfo, its primary-key mark from the
/// name of the table's primary key; it is made with CREATE INDEX and removed with the first of
/// the database's forms of ALTER TABLE ... DROP CONSTRAINT and DROP INDEX that works.
///
/// An index qualifier is the index's catalog: an index is created without one when it only
/// repeats the catalog the table lives in, so that an index changed in place is made again
/// where the database takes it.
class KyrJDBCIndex : public KyrIndex {
 public:
  using KyrIndex::KyrIndex;

 protected:
  bool CreateImpl() override;
  bool DropImpl() override;
  bool OpenImpl() override;
};

}  // namespace kyr
