#include "kyr/document/stored_object.h"

#include "kyr/document/database.h"

namespace kyr {

KyrDatabase* ParentDatabase(const KyrObj& object) {
  KyrObj* parent = object.GetParent();
  return parent && parent->IsA(KyrDatabase::StaticType()) ? static_cast<KyrDatabase*>(parent)
                                                          : nullptr;
}

bool StartStoredOperation(KyrObj& object) {
  object.Status().SetCode(KyrStatusCode::Success);
  if (!object.CountsAsOpen()) {
    object.Status().SetSequenceError();
    return false;
  }
  const KyrDatabase* database = ParentDatabase(object);
  if (!database || !database->GetDocument()) {
    object.Status().SetConnectionLost();
    return false;
  }
  return true;
}

}  // namespace kyr
