/*
 * Decides whether a stored column must be altered to become an edited one, and copies columns
 * together with their description. AlterCompare first asks SameStorage, which tests whether the
 * two types are stored alike and then, for types that have them, whether length and scale agree.
 * Flags and name are looked at last. Neither column is changed and the server is not asked.
 */
#include "kyr/drivers/oracle7/column.h"

#include <algorithm>

#include "kyr/drivers/oracle7/call_layer.h"

namespace kyr {
namespace {

using T = KyrDatabaseType;

bool Either(T a, T b, T x, T y) { return (a == x && b == y) || (a == y && b == x); }

bool IsDecimalCurrency(const KyrColumn& column) {
  return column.type == T::Decimal &&
         column.length == static_cast<std::uint32_t>(oci::kCurrencyPrecision) &&
         column.scale == static_cast<std::uint16_t>(oci::kCurrencyScale);
}

// Pairs match in either order, but the relation does not chain: TIMESTAMP matches both DATE and
// TIME, while DATE against TIME gives false.
bool CompatibleTypes(const KyrColumn& a, const KyrColumn& b) {
  if (a.type == b.type) return true;
  if (Either(a.type, b.type, T::Bit, T::TinyInt)) return true;
  if (Either(a.type, b.type, T::Timestamp, T::Date) ||
      Either(a.type, b.type, T::Timestamp, T::Time))
    return true;
  return (a.type == T::Currency && IsDecimalCurrency(b)) ||
         (b.type == T::Currency && IsDecimalCurrency(a));
}

/// The types whose length and scale the server keeps.
constexpr T kSized[] = {T::TinyInt, T::BigInt,   T::VarBinary, T::Char,   T::Decimal,
                        T::Integer, T::SmallInt, T::Real,      T::Double, T::VarChar};

bool Sized(T type) {
  return std::find(std::begin(kSized), std::end(kSized), type) != std::end(kSized);
}

}  // namespace

KYR_DEFINE_TYPE(KyrORCL7Column)

KyrORCL7Column::KyrORCL7Column(const KyrORCL7Column& other) : KyrSqlColumn(other) {
  description = other.description;
}

KyrORCL7Column::~KyrORCL7Column() = default;

KyrColumn* KyrORCL7Column::Clone() const { return new KyrORCL7Column(*this); }

bool KyrORCL7Column::SameStorage(const KyrColumn& edited) const {
  if (!CompatibleTypes(*this, edited)) return false;
  // Currency leaves before the comparison, since a DECIMAL partner has already had its precision
  // and scale checked. VARCHAR of 20 against VARCHAR of 30 goes on and fails on the length.
  if (!Sized(type) || edited.type == T::Currency || type == T::Currency) return true;
  return length == edited.length && scale == edited.scale;
}

bool KyrORCL7Column::AlterCompare(const KyrColumn& edited, std::uint16_t mask) const {
  if (!SameStorage(edited) || (flags.ToBits() & mask) != (edited.flags.ToBits() & mask))
    return false;
  return flags.Has(ColumnFlag::CaseSensitiveName) ? name == edited.name
                                                  : EqualsIgnoreCase(name, edited.name);
}

}  // namespace kyr
