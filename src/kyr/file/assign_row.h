#pragma once

#include <cstdint>
#include <vector>

#include "kyr/cursor/row.h"

namespace kyr {

/// The values that an INSERT or UPDATE statement writes: a row over the table's columns with a
/// value per column. A value the statement assigns carries the modified mark; the others are
/// left alone by an update and stay empty on an insert. A value taken from a parameter is
/// copied from the parameter row at every execution.
class ODbAssignRow : public ODbRow {
 public:
  /// No parameter behind a column.
  static constexpr std::uint32_t kNoParameter = UINT32_MAX;

  explicit ODbAssignRow(KyrColumns& columns);

  /// The parameter (from 1) whose value a column takes, or `kNoParameter`.
  std::uint32_t GetParameterIndex(std::size_t column) const { return parameters_[column]; }
  void SetParameterIndex(std::size_t column, std::uint32_t parameter) {
    parameters_[column] = parameter;
  }
  /// Copies each parameter-bound value from `parameters`, keeping it assigned.
  void TakeParameters(const ODbRow& parameters);

 protected:
  ~ODbAssignRow() override;

 private:
  std::vector<std::uint32_t> parameters_;
};

}  // namespace kyr
