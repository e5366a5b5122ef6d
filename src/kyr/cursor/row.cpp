/*
 * Implements a row whose values sit in separately allocated objects, any of which may be absent.
 * The copy constructor sizes the entries and takes the column list, then leaves the filling to
 * assignment, which reuses value objects already there. Comparison and the modified marks start at
 * index 1 to pass over the bookmark.
 */
#include "kyr/cursor/row.h"

#include "kyr/engine/columns.h"

namespace kyr {

void AssignValue(ODbVariant& value, const XaqAny& content) { value.getValueToFill() = content; }

ODbRow::ODbRow(KyrColumns& columns, bool fill) : values_(columns.Count()), columns_(&columns) {
  if (fill)
    for (ODbRef<ODbVariant>& value : values_) value = new ODbVariant();
}

ODbRow::ODbRow(const ODbRow& other)
    : qev::OReference(other),
      values_(other.columns_ ? other.columns_->Count() : 0),
      columns_(other.columns_) {
  *this = other;
}

ODbRow::~ODbRow() = default;

ODbRow& ODbRow::operator=(const ODbRow& other) {
  if (&other == this) return *this;
  state_ = other.state_;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const ODbVariant* theirs = i < other.values_.size() ? other.values_[i].get() : nullptr;
    if (!theirs) {
      values_[i] = nullptr;
      continue;
    }
    if (values_[i]) {
      *values_[i] = *theirs;
    } else {
      values_[i] = new ODbVariant(*theirs);
    }
    // The mark is set last, so it matches the source whatever the value assignment did to it.
    values_[i]->setModified(theirs->isModified());
  }
  return *this;
}

bool ODbRow::operator==(const ODbRow& other) const {
  if (values_.size() != other.values_.size()) return false;
  for (std::size_t i = 1; i < values_.size(); ++i) {
    const ODbVariant* mine = values_[i].get();
    const ODbVariant* theirs = other.values_[i].get();
    if (!mine || !theirs) {
      // At least one side is null here, so differing pointers mean that exactly one entry is
      // empty.
      if (mine != theirs) return false;
      continue;
    }
    if (!areEqual(mine->getValue(), theirs->getValue())) return false;
  }
  return true;
}

bool ODbRow::isModified() const {
  for (std::size_t i = 1; i < values_.size(); ++i)
    if (values_[i] && values_[i]->isModified()) return true;
  return false;
}

void ODbRow::setModified(bool modified) {
  for (std::size_t i = 1; i < values_.size(); ++i)
    if (values_[i]) values_[i]->setModified(modified);
}

void ODbRow::reset() {
  for (ODbRef<ODbVariant>& value : values_) {
    if (!value) continue;
    *value = ODbVariant();
    value->setModified(false);
  }
}

const XaqAny& ODbRow::getValue(std::size_t column) const {
  // This one void value outlives the call, so the returned reference stays valid for an empty
  // entry or an index past the end.
  static const XaqAny kVoid{};
  return column < values_.size() && values_[column] ? values_[column]->getValue() : kVoid;
}

}  // namespace kyr
