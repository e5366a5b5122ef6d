#include "kyr/file/assign_row.h"

#include "kyr/engine/columns.h"

namespace kyr {

ODbAssignRow::ODbAssignRow(KyrColumns& columns)
    : ODbRow(columns, true), parameters_(columns.Count(), kNoParameter) {}

ODbAssignRow::~ODbAssignRow() = default;

void ODbAssignRow::TakeParameters(const ODbRow& parameters) {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    const std::uint32_t parameter = parameters_[i];
    if (parameter == kNoParameter || !(*this)[i]) continue;
    AssignValue(*(*this)[i], parameters.getValue(parameter));
    (*this)[i]->setModified(true);
  }
}

}  // namespace kyr
