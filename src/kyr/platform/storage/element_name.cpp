#include "kyr/platform/storage/element_name.h"

#include "kyr/platform/storage/compound_format.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

ElementName::ElementName(std::u16string units) : units_(std::move(units)) { Fill(); }

IoError ElementName::Make(std::string_view text, ElementName& name) {
  std::u16string units = StringToOUString(text, TextEncoding::System);
  if (units.empty() || units.size() > compound::kMaxNameUnits ||
      units.find(u'\0') != std::u16string::npos)
    return IoError::InvalidName;
  name.units_ = std::move(units);
  name.Fill();
  return IoError::None;
}

void ElementName::Fill() {
  text_ = OUStringToString(units_, TextEncoding::System);
  // The case of each character changes on its own, so the key keeps the name's length in all
  // but the rarest scripts; the order compares the name's own length first in any case.
  key_ = StringToOUString(ToUpper(text_), TextEncoding::System);
}

bool ElementName::MayBeCreated() const {
  return units_.find_first_of(u"/\\:!") == std::u16string::npos;
}

std::weak_ordering operator<=>(const ElementName& a, const ElementName& b) {
  if (a.units_.size() != b.units_.size()) return a.units_.size() <=> b.units_.size();
  return a.key_ <=> b.key_;
}

}  // namespace kyr
