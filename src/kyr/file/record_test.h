#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kyr/engine/database_type.h"
#include "kyr/engine/variant.h"
#include "kyr/file/code.h"
#include "kyr/file/operators.h"

namespace kyr {

/// A term of a condition that compares a column with a literal: `column` op `literal`, or the
/// literal first.
struct KyrFILELiteralTerm {
  std::uint16_t column;  ///< the column's position in the rows the condition reads
  KyrOperatorCode code;
  bool columnFirst;
  KyrComparison comparison;  ///< as the interpreter chooses it for the term
  XaqAny literal;
};

/// The terms of `list` when the condition is nothing but such terms joined by AND, in the order
/// of the program; none when it holds anything else. A term on a column that an index answered
/// (an unbound column) is TRUE for every row and left out.
std::optional<std::vector<KyrFILELiteralTerm>> LiteralConjunction(const KyrCodeList& list);

/// A quick look at the current record of a table, before its values are decoded, that refuses
/// rows a condition cannot accept. It only refuses what evaluating the condition would refuse
/// without a failure; a row it lets through is evaluated as usual.
class KyrFILERecordTest {
 public:
  KyrFILERecordTest() = default;
  KyrFILERecordTest(const KyrFILERecordTest&) = delete;
  KyrFILERecordTest& operator=(const KyrFILERecordTest&) = delete;
  virtual ~KyrFILERecordTest() = default;

  /// Whether the record the table read last surely fails the condition.
  virtual bool Refuses() const = 0;
};

}  // namespace kyr
