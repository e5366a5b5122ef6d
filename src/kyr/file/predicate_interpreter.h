#pragma once

#include "kyr/file/code.h"

namespace kyr {

class KyrStatus;

/// Runs a compiled condition against the values its operands see now.
class KyrPredicateInterpreter {
 public:
  KyrPredicateInterpreter() = default;
  KyrPredicateInterpreter(const KyrPredicateInterpreter&) = delete;
  KyrPredicateInterpreter& operator=(const KyrPredicateInterpreter&) = delete;
  virtual ~KyrPredicateInterpreter() = default;

  /// Whether the row satisfies the condition: TRUE for an empty list; otherwise whether the
  /// program leaves a number other than 0 on the stack. A value that cannot be read as the type
  /// it is compared as gives FALSE and sets `status` to 13, "S1C00", 10044.
  bool Evaluate(const KyrCodeList& list, KyrStatus& status);

 private:
  KyrCodeStack stack_;
};

}  // namespace kyr
