/*
 * Builds a row list, either empty with room reserved or copied from the positions of an evaluate
 * set.
 */
#include "kyr/file/file_set.h"

#include "kyr/file/code.h"

namespace kyr {

namespace {
constexpr std::size_t kInitialRoom = 16;
}

KyrFILESet::KyrFILESet() { entries_.reserve(kInitialRoom); }

KyrFILESet::KyrFILESet(const KyrEvaluateSet& set)
    : entries_(set.Positions().begin(), set.Positions().end()) {}

}  // namespace kyr
