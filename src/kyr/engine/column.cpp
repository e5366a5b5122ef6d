/*
 * Builds, copies and compares column descriptions. The alias and mask constructors delegate to the
 * copy constructor and then overwrite names or flags, so they also start with an empty
 * description. Equality runs through Compare and CompareWithOutName with every flag bit in the
 * mask.
 */
#include "kyr/engine/column.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrColumn)

KyrColumn::KyrColumn(const String& name, KyrDatabaseType type, std::uint32_t length,
                     std::uint16_t scale, ColumnFlags flags, std::uint32_t formatKey)
    : length(length),
      formatKey(formatKey),
      name(name),
      realName(name),
      type(type),
      flags(flags),
      scale(scale) {}

KyrColumn::KyrColumn(const KyrColumn& other)
    : qev::OReference(other),
      length(other.length),
      formatKey(other.formatKey),
      origin(other.origin),
      name(other.name),
      defaultValue(other.defaultValue),
      realName(other.realName),
      type(other.type),
      position(other.position),
      flags(other.flags),
      scale(other.scale) {}

KyrColumn::KyrColumn(const String& name, const KyrColumn& other) : KyrColumn(other) {
  this->name = name;
  // Takes the other's current name, not its real name: an alias C of an alias B of A has the real
  // name B.
  realName = other.name;
}

KyrColumn::KyrColumn(const KyrColumn& other, std::uint16_t mask) : KyrColumn(other) {
  realName = other.name;
  flags = ColumnFlags::FromBits(other.flags.ToBits() & mask);
}

KyrColumn::~KyrColumn() = default;

bool KyrColumn::CompareWithOutName(const KyrColumn& other, std::uint16_t mask) const {
  if (type != other.type) return false;
  if (HasLength(type) && (length != other.length || scale != other.scale)) return false;
  // XOR leaves the differing bits: flags 0x0003 and 0x0001 differ in 0x0002, so they match under
  // mask 0x0001 but not under 0xFFFF.
  return ((flags.ToBits() ^ other.flags.ToBits()) & mask) == 0;
}

bool KyrColumn::Compare(const KyrColumn& other, std::uint16_t mask) const {
  if (!CompareWithOutName(other, mask)) return false;
  // Only this column's flag decides, so under a mask without CaseSensitiveName swapping the two
  // columns can change the answer.
  return flags.Has(ColumnFlag::CaseSensitiveName) ? name == other.name
                                                  : EqualsIgnoreCase(name, other.name);
}

bool KyrColumn::operator==(const KyrColumn& other) const { return Compare(other, 0xFFFF); }

KyrColumn* KyrColumn::Clone() const { return new KyrColumn(*this); }

void KyrColumn::SetAutoIncrement() {
  flags.Set(ColumnFlag::AutoIncrement);
  flags.Clear(ColumnFlag::Writable);
}

}  // namespace kyr
