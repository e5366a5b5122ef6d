/*
 * Answers questions about a connection's data source, asking the driver through the `Impl` methods
 * and remembering what it says. The `meta` helpers give the engine typed answers from any
 * descriptor, while `KyrMetaData` is the descriptor itself. Its public queries first check that
 * the connection is still there, then look in a cache array indexed by the id, and go to the
 * driver only for an id outside the array or an answer not yet known. `dispose` tells the
 * listeners and then cuts the link to the connection, after which those queries throw.
 */
#include "kyr/engine/meta_data.h"

#include "kyr/engine/connection.h"
#include "kyr/engine/messages.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/property_value.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

// The descriptor's answers as the engine reads them.

namespace meta {

bool IsCapable(const XDatabaseDescriptorRef& descriptor, MetaCapability capability) {
  return descriptor && descriptor->isCapable(static_cast<std::int16_t>(capability));
}

std::int16_t Int16(const XDatabaseDescriptorRef& descriptor, MetaInfo information) {
  return descriptor ? descriptor->getInfo(static_cast<std::int16_t>(information)).getINT16() : 0;
}

bool Bool(const XDatabaseDescriptorRef& descriptor, MetaInfo information) {
  return descriptor && descriptor->getInfo(static_cast<std::int16_t>(information)).getBOOL();
}

String Text(const XDatabaseDescriptorRef& descriptor, MetaInfo information) {
  if (!descriptor) return {};
  return OUStringToString(descriptor->getInfo(static_cast<std::int16_t>(information)).getString(),
                          TextEncoding::System);
}

std::int32_t Limit(const XDatabaseDescriptorRef& descriptor, MetaLimit limit) {
  return descriptor ? descriptor->getLimit(static_cast<std::int16_t>(limit)) : 0;
}

bool Uses(const XDatabaseDescriptorRef& descriptor, MetaInfo information, NameUsage usage) {
  // Tests one bit of the mask. For an answer of 0x05, `TableDefinitions` (0x04) gives 4 and so
  // true, while `IndexDefinitions` (0x08) gives 0 and so false.
  return (Int16(descriptor, information) & static_cast<std::int16_t>(usage)) != 0;
}

}  // namespace meta

namespace {

// Lies outside the stored answers 0 and 1, so a remembered no is not mistaken for a question never
// asked.
constexpr std::int8_t kNotAsked = -1;
constexpr std::int32_t kLimitNotKnown = -1;

wum::OUString Wide(const String& text) { return StringToOUString(text, TextEncoding::System); }

// The compiler does not check `type` against `T`; the caller must pass the reflection that
// describes the value.
template <class T>
XaqAny Any(const T& value, const Reflection* type) {
  return XaqAny(&value, type);
}

PropertyValue Property(const char16_t* name, XaqAny value) {
  PropertyValue property;
  property.Name = name;
  property.Handle = -1;
  property.Value = std::move(value);
  property.State = PropertyState::DirectValue;
  return property;
}

/// The 14 properties that describe one data type.
Sequence<PropertyValue> Describe(const KyrTypeInfo& info) {
  const auto string = [](const String& text) {
    XaqAny any;
    any.setString(Wide(text));
    return any;
  };
  const auto int16 = [](std::int64_t value) {
    XaqAny any;
    any.setINT16(static_cast<std::int16_t>(value));
    return any;
  };
  const auto boolean = [](bool value) {
    XaqAny any;
    any.setBOOL(value);
    return any;
  };
  // Set as INT32, unlike the scales, because a precision can exceed 32767, the most an INT16
  // holds; a text type of 65535 characters is one case.
  XaqAny precision;
  precision.setINT32(static_cast<std::int32_t>(info.precision));
  return Sequence<PropertyValue>{
      Property(u"TYPE_NAME", string(info.typeName)),
      Property(u"DATA_TYPE", int16(static_cast<std::int32_t>(info.type))),
      Property(u"PRECISION", precision),
      Property(u"LITERAL_PREFIX", string(info.literalPrefix)),
      Property(u"LITERAL_SUFFIX", string(info.literalSuffix)),
      Property(u"CREATE_PARAMS", string(info.createParameters)),
      Property(u"NULLABLE", boolean(info.flags.Has(TypeInfoFlag::Nullable))),
      Property(u"CASE_SENSITIVE", boolean(info.flags.Has(TypeInfoFlag::CaseSensitive))),
      Property(u"SEARCHABLE", int16(info.searchability)),
      Property(u"UNSIGNED_ATTRIBUTE", boolean(info.flags.Has(TypeInfoFlag::Unsigned))),
      Property(u"AUTO_INCREMENT", boolean(info.flags.Has(TypeInfoFlag::AutoIncrement))),
      Property(u"LOCAL_TYPE_NAME", string(info.localTypeName)),
      Property(u"MINIMUM_SCALE", int16(info.minimumScale)),
      Property(u"MAXIMUM_SCALE", int16(info.maximumScale)),
  };
}

}  // namespace

KyrMetaData::KyrMetaData(KyrConnection* connection) : connection_(connection) {
  limits_.fill(kLimitNotKnown);
  capabilities_.fill(kNotAsked);
}

KyrMetaData::~KyrMetaData() = default;

bool KyrMetaData::queryInterface(Uik uik, XInterfaceRef& result) {
  if (uik == XDatabaseDescriptor::getSmartUik())
    return (result = static_cast<XDatabaseDescriptor*>(this)).is();
  if (uik == XComponent::getSmartUik()) return (result = static_cast<XComponent*>(this)).is();
  return XaqObject::queryInterface(uik, result);
}

Sequence<XIdlClassRef> KyrMetaData::getIdlClasses() const {
  static const XIdlClassRef description =
      createStandardClass(u"KyrMetaData", XaqObject_getIdlClass(),
                          {XComponent::getSmartUik(), XDatabaseDescriptor::getSmartUik()});
  return Sequence<XIdlClassRef>{description};
}

void KyrMetaData::CheckConnection() const {
  if (connection_) return;
  throw DatabaseException(Wide(KyrResId(KyrMessage::ConnectFailed)),
                          XInterfaceRef(static_cast<XInterface*>(const_cast<KyrMetaData*>(this))),
                          {}, 0);
}

bool KyrMetaData::isCapable(std::int16_t capability) const {
  CheckConnection();
  if (capability < 0 || static_cast<std::size_t>(capability) >= kCapabilities)
    return isCapableImpl(capability);
  std::int8_t& cached = capabilities_[static_cast<std::size_t>(capability)];
  if (cached != kNotAsked) return cached != 0;
  // Cleared before each question, since an earlier failure leaves it set and would keep this good
  // answer out of the cache.
  capabilityFailed_ = false;
  const bool answer = isCapableImpl(capability);
  // After a failure the slot stays at `kNotAsked`, so the next call asks the driver again.
  if (!capabilityFailed_) cached = answer ? 1 : 0;
  return answer;
}

void KyrMetaData::CapabilityFailed(const KyrStatus& status) const {
  capabilityFailed_ = true;
  if (connection_) connection_->Status() = status;
}

XaqAny KyrMetaData::getInfo(std::int16_t information) const {
  CheckConnection();
  switch (static_cast<MetaInfo>(information)) {
    // The types and the user name are answered here and never reach the driver. Their ids, 36 and
    // 37, lie past the 36 cache slots, and both are fetched from the connection on every call.
    case MetaInfo::Types:
      return TypeDescriptions();
    case MetaInfo::UserName: {
      XaqAny user;
      user.setString(Wide(connection_->GetUser()));
      return user;
    }
    default:
      break;
  }
  if (information < 0 || static_cast<std::size_t>(information) >= kCachedInfos)
    return getInfoImpl(information);
  XaqAny& cached = infos_[static_cast<std::size_t>(information)];
  // A void answer leaves the slot without a value, so a fact the driver could not tell is asked
  // again next time.
  if (!cached.hasValue()) cached = getInfoImpl(information);
  return cached;
}

std::int32_t KyrMetaData::getLimit(std::int16_t limit) const {
  CheckConnection();
  if (limit < 0 || static_cast<std::size_t>(limit) >= kLimits) return getLimitImpl(limit);
  std::int32_t& cached = limits_[static_cast<std::size_t>(limit)];
  // An answer of 0 counts as known and is kept; only -1 leads to another question.
  if (cached == kLimitNotKnown) cached = getLimitImpl(limit);
  return cached;
}

bool KyrMetaData::canConvert(std::int16_t from, std::int16_t to) const {
  CheckConnection();
  return canConvertImpl(from, to);
}

XaqAny KyrMetaData::TypeDescriptions() const {
  const KyrTypeInfoList& types = connection_->GetTypeList();
  // Sized before the loop, which writes through a bare pointer: there must be one entry for each
  // type in the list.
  Sequence<Sequence<PropertyValue>> descriptions(static_cast<std::uint32_t>(types.size()));
  Sequence<PropertyValue>* entry = descriptions.getArray();
  for (const auto& info : types) *entry++ = Describe(*info);
  return Any(descriptions,
             Xaq_getSequenceReflection(PropertyValue_getReflection(), /*dimensions=*/2));
}

String KyrMetaData::IdentifierQuote() const {
  // Goes through `getInfo`, so the quote text is cached like other facts and a lost connection
  // throws here too.
  return OUStringToString(getInfo(static_cast<std::int16_t>(MetaInfo::IdentifierQuote)).getString(),
                          TextEncoding::System);
}

void KyrMetaData::dispose() {
  // The connection's reference may be the last: ours keeps the object alive to the end.
  const XInterfaceRef self(static_cast<XInterface*>(this));
  // The member is set to null before the connection is told, so a nested `dispose` finds null and
  // does not tell it a second time. Disposing again later is harmless to the link for the same
  // reason.
  const auto unlink = [this] {
    if (KyrConnection* connection = std::exchange(connection_, nullptr))
      connection->MetaDataDisposed();
  };
  try {
    // Listeners are told while `connection_` is still set, so they can still query this object. If
    // telling them throws, the link is cut all the same before the exception goes on; otherwise
    // the connection would not learn that its metadata was disposed.
    listeners_.disposeAndClear(EventObject{self});
  } catch (...) {
    unlink();
    throw;
  }
  unlink();
}

void KyrMetaData::addEventListener(const XEventListenerRef& listener) {
  listeners_.addListener(listener);
}

void KyrMetaData::removeEventListener(const XEventListenerRef& listener) {
  listeners_.removeListener(listener);
}

}  // namespace kyr
