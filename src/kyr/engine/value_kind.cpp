/*
 * Sorts a runtime value into one of the engine's kinds by its reflection, not its content.
 * `KindOf` tries two known addresses first, then lets the type class choose which of the runtime's
 * reflections to compare with. Only full equality with that reflection yields the kind, so a type
 * that merely shares a class ends as `Other`.
 */
#include "kyr/engine/value_kind.h"

namespace kyr {
namespace {

ValueKind KindOfStruct(const Reflection& type) {
  if (type.equals(Date_getReflection())) return ValueKind::Date;
  if (type.equals(Time_getReflection())) return ValueKind::Time;
  if (type.equals(DateTime_getReflection())) return ValueKind::DateTime;
  return ValueKind::Other;
}

// The kind that the runtime's reflection of a simple type class stands for.
struct SimpleKind {
  TypeClass typeClass;
  const Reflection* (*reflection)();
  ValueKind kind;
};

// One row for each type class, holding functions instead of reflections, so a reflection is
// fetched only when its row is compared. Double and String are listed although `KindOf` tests
// their addresses first: an equal reflection at another address misses that test and is matched
// here.
constexpr SimpleKind kSimpleKinds[] = {
    {TypeClass::Char, Char_getReflection, ValueKind::Char},
    {TypeClass::Boolean, BOOL_getReflection, ValueKind::Boolean},
    {TypeClass::Byte, BYTE_getReflection, ValueKind::Byte},
    {TypeClass::Int16, INT16_getReflection, ValueKind::Int16},
    {TypeClass::Int32, INT32_getReflection, ValueKind::Int32},
    {TypeClass::Int64, INT64_getReflection, ValueKind::Int64},
    {TypeClass::Float, Float_getReflection, ValueKind::Float},
    {TypeClass::Double, Double_getReflection, ValueKind::Double},
    {TypeClass::String, OUString_getReflection, ValueKind::String},
};

}  // namespace

const Reflection* ByteSequence_getReflection() {
  return Xaq_getSequenceReflection(BYTE_getReflection(), 1);
}

ValueKind KindOf(const XaqAny& value) {
  const Reflection& type = *value.getReflection();
  // The runtime's own reflections of the commonest kinds are known by their address.
  if (&type == Double_getReflection()) return ValueKind::Double;
  if (&type == OUString_getReflection()) return ValueKind::String;
  switch (type.getTypeClass()) {
    case TypeClass::Void:
      return ValueKind::Void;
    case TypeClass::Struct:
      return KindOfStruct(type);
    case TypeClass::Sequence:
      return type.equals(ByteSequence_getReflection()) ? ValueKind::Bytes : ValueKind::Other;
    default:
      break;
  }
  // The first row with the class decides, even when its reflection differs; no later row could
  // match.
  for (const SimpleKind& simple : kSimpleKinds)
    if (simple.typeClass == type.getTypeClass())
      return type.equals(simple.reflection()) ? simple.kind : ValueKind::Other;
  return ValueKind::Other;
}

}  // namespace kyr
