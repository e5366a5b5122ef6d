/*
 * The thread's body is the key set's own counting loop.
 */
#include "kyr/cursor/row_counter.h"

#include "kyr/cursor/key_set.h"

namespace kyr {

ORowCounter::~ORowCounter() = default;

void ORowCounter::run() { keySet_.countInThread(*this); }

}  // namespace kyr
