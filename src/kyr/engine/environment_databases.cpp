#include "kyr/document/database.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/workspace.h"

namespace kyr {

// The environment's database operations are those of its default workspace, under the
// environment's lock; a failure leaves a copy of the workspace's status here.

namespace {

template <class Result, class Operation>
Result InDefaultWorkspace(KyrEnvironment& environment, Result none, Operation operation) {
  qev::OGuard guard(environment.GetMutex());
  environment.Status().SetCode(KyrStatusCode::Success);
  KyrWorkspace* workspace = environment.GetDefaultWorkspace();
  if (!workspace) {
    environment.Status().SetSequenceError();
    return none;
  }
  Result result = operation(*workspace);
  // Only a failure's: the workspace may still hold the status of an earlier operation.
  if (result == none) environment.Status() = workspace->Status();
  return result;
}

}  // namespace

bool KyrEnvironment::CreateDatabase(const String& name, const String& title,
                                    const String& connect) {
  return Answer(InDefaultWorkspace(*this, false, [&](KyrWorkspace& workspace) {
    return workspace.CreateDatabase(name, title, connect);
  }));
}

bool KyrEnvironment::DropDatabase(const String& name) {
  return Answer(InDefaultWorkspace(
      *this, false, [&](KyrWorkspace& workspace) { return workspace.DropDatabase(name); }));
}

KyrDatabase* KyrEnvironment::OpenDatabase(const String& name) {
  return Answer(
      InDefaultWorkspace(*this, static_cast<KyrDatabase*>(nullptr),
                         [&](KyrWorkspace& workspace) { return workspace.OpenDatabase(name); }));
}

KyrDatabase* KyrEnvironment::GetDatabaseNoOpen(const String& name) {
  return InDefaultWorkspace(
      *this, static_cast<KyrDatabase*>(nullptr),
      [&](KyrWorkspace& workspace) { return workspace.GetDatabaseNoOpen(name); });
}

KyrDatabase* KyrEnvironment::LoadDatabase(const String& name) {
  // Unlike the workspace's, this one hands out a listed database that is open as well.
  return Answer(
      InDefaultWorkspace(*this, static_cast<KyrDatabase*>(nullptr), [&](KyrWorkspace& workspace) {
        KyrDatabase* listed = workspace.GetDatabaseNoOpen(name);
        return listed ? listed : workspace.LoadDatabase(name);
      }));
}

bool KyrEnvironment::AlterDatabase(const String& name, const String& connect) {
  return Answer(InDefaultWorkspace(*this, false, [&](KyrWorkspace& workspace) {
    return workspace.AlterDatabase(name, connect);
  }));
}

String KyrEnvironment::GetDatabaseConnectStr(const String& name) {
  return InDefaultWorkspace(*this, String(), [&](KyrWorkspace& workspace) {
    return workspace.GetDatabaseConnectStr(name);
  });
}

bool KyrEnvironment::AlterDatabaseName(const String& name, const String& newName) {
  return Answer(InDefaultWorkspace(*this, false, [&](KyrWorkspace& workspace) {
    return workspace.AlterDatabaseName(name, newName);
  }));
}

bool KyrEnvironment::AlterDatabaseTitle(const String& name, const String& title) {
  return Answer(InDefaultWorkspace(*this, false, [&](KyrWorkspace& workspace) {
    return workspace.AlterDatabaseTitle(name, title);
  }));
}

}  // namespace kyr
