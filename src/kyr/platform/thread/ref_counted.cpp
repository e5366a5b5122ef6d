/*
 * Drops one reference; acquire-release order makes other threads' earlier writes visible before
 * the deletion.
 */
#include "kyr/platform/thread/ref_counted.h"

namespace kyr::qev {

void OReference::release() const {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

}  // namespace kyr::qev
