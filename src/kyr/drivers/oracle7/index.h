#pragma once

#include "kyr/engine/index.h"

namespace kyr {

class KyrORCL7Table;

/// An index of an Oracle 7 table, named OWNER.NAME (by its name alone: the table's owner's).
/// Its keys come from the data dictionary in key order. It is made with CREATE [UNIQUE] INDEX
/// and dropped with DROP INDEX; another owner's index is dropped only with the system
/// privilege DROP ANY INDEX, and refused with status 13 without it. The index of the table's
/// primary-key constraint counts as the primary key.
class KyrORCL7Index : public KyrIndex {
  KYR_DECLARE_TYPE(KyrIndex)

 public:
  explicit KyrORCL7Index(KyrORCL7Table* table);

 protected:
  bool CreateImpl() override;
  bool DropImpl() override;
  bool OpenImpl() override;

 private:
  /// The qualifier, or the table's owner when there is none.
  String Owner() const;
  bool Run(const String& statement);
};

}  // namespace kyr
