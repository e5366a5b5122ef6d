#include "kyr/engine/relation.h"

#include <atomic>

#include "kyr/engine/connection.h"
#include "kyr/platform/thread/application.h"
#include "kyr/platform/time/date_time.h"
#include "kyr/platform/time/international.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrRelation)

namespace {

constexpr const char* kTempNamePrefix = "1Rel";

}  // namespace

KyrRelation::KyrRelation(KyrConnection* connection, const String& name)
    : KyrObj(connection), name_(name.empty() ? CreateTempName() : name) {
  SetKeepInParent(true);
  if (connection) columns_ = connection->CreateColumns();
  SetOpenBit(true);
  SetNew(true);
}

KyrRelation::~KyrRelation() = default;

KyrConnection* KyrRelation::GetConnection() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrConnection::StaticType()) ? static_cast<KyrConnection*>(parent)
                                                            : nullptr;
}

bool KyrRelation::Open() {
  Status().SetCode(KyrStatusCode::Success);
  if (IsNew() && GetParent()) {
    SetNew(false);
    return true;
  }
  Status().SetSequenceError();
  return false;
}

String KyrRelation::CreateTempName() {
  // The time tells a person when the relation was made; the count keeps two names of one
  // second apart.
  static std::atomic<std::uint32_t> made{0};
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s%04d-%02d-%02d %02d:%02d:%02d #%u", kTempNamePrefix,
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, made.fetch_add(1, std::memory_order_relaxed) + 1);
  return text;
}

bool KyrRelation::IsTempName(const String& name) { return name.starts_with(kTempNamePrefix); }

}  // namespace kyr
