#include "kyr/engine/workspace.h"

#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrWorkspace)

KyrWorkspace::KyrWorkspace(KyrEnvironment* environment, const String& name)
    : KyrObj(environment), name_(name) {
  SetOpenBit(true);
}

KyrWorkspace::~KyrWorkspace() = default;

KyrEnvironment* KyrWorkspace::GetEnvironment() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrEnvironment::StaticType()) ? static_cast<KyrEnvironment*>(parent)
                                                             : nullptr;
}

bool KyrWorkspace::Open() {
  SetOpenBit(true);
  return true;
}

bool KyrWorkspace::Rename(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  KyrEnvironment* environment = GetEnvironment();
  if (!CountsAsOpen() || !environment) {
    Status().SetSequenceError();
    return false;
  }
  if (name == name_) return true;
  if (environment->OpenWorkspace(name)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists),
                      KyrFileType::Workspace, name);
    return false;
  }
  const String oldName = std::exchange(name_, name);
  environment->WorkspaceRenamed(this, oldName);
  return Status().IsSuccess();
}

namespace {

// The connection lives only for the call: the reference taken and dropped destroys it.
bool WithConnectionOf(const KyrWorkspace& workspace, const String& connect,
                      bool (KyrConnection::*operation)()) {
  KyrEnvironment* environment = workspace.GetEnvironment();
  if (!environment) return false;
  KyrConnection* connection = environment->CreateConnection(connect);
  if (!connection) return false;
  connection->AddRef();
  const bool done = (connection->*operation)();
  connection->ReleaseRef();
  return done;
}

}  // namespace

bool KyrWorkspace::CreateNativeDatabase(const String& connect) const {
  return WithConnectionOf(*this, connect, &KyrConnection::Create);
}

bool KyrWorkspace::DropNativeDatabase(const String& connect) const {
  return WithConnectionOf(*this, connect, &KyrConnection::Drop);
}

}  // namespace kyr
