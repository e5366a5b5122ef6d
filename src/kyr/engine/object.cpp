#include "kyr/engine/object.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrObj)

const String KyrObj::aEmptyString;

KyrObj::~KyrObj() = default;

void KyrObj::QueryDelete() {
  RestoreNeverReferencedMark();
  if (parent_ && !deleteAtOnce_) {
    if (keepInParent_ && !new_) return;
    parent_->RemoveChild(this);
    return;
  }
  RemoveChildren();
  delete this;
}

void KyrObj::RemoveFromParent() {
  if (IsNeverReferenced()) {
    if (CountsAsOpen() && !keepInParent_) Close();
    RemovingFromParent();
    parent_ = nullptr;
    QueryDelete();
    return;
  }
  RemoveChildren();
  if (CountsAsOpen()) Close();
  RemovingFromParent();
  parent_ = nullptr;
}

void KyrObj::RemoveChild(KyrObj* child) {
  if (child) child->RemoveFromParent();
}

void KyrObj::Close() {
  if (!CountsAsOpen()) return;
  status_.SetCode(KyrStatusCode::Success);
  open_ = false;
  new_ = false;
  closeHandler_.Call(this);
}

bool KyrObj::Refresh() {
  if (new_ && parent_) return Answer(true);
  if (!CountsAsOpen()) {
    status_.SetSequenceError();
    return Answer(false);
  }
  status_.SetCode(KyrStatusCode::Success);
  if (DoRefresh()) return Answer(true);
  // Judged here: once it has left its parent, the object may be gone.
  Answer(false);
  // Leaving the tree closes the object, which resets its status; a caller who still holds it
  // is told why it left. An object nobody holds is gone once its parent lets it go.
  const bool held = !IsNeverReferenced();
  const KyrStatus failure = status_;
  parent_->RemoveChild(this);
  if (held) status_ = failure;
  return false;
}

KyrUiActionDescription::RETURN KyrObj::DoUiAction(const KyrUiActionDescription& action) {
  if (uiActionHandler_.IsSet())
    return static_cast<KyrUiActionDescription::RETURN>(
        uiActionHandler_.Call(const_cast<KyrUiActionDescription*>(&action)));
  if (parent_) return parent_->DoUiAction(action);
  return KyrUiActionDescription::NobodyAnswered;
}

bool KyrObj::Compare(const KyrObj&) const { return false; }

}  // namespace kyr
