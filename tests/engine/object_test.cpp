/*
 * Drives the life cycle of tree objects through a node that writes its steps to a string, so that
 * a test can compare the exact order of closing, leaving and destruction. A node enters its
 * parent's list on construction and leaves it through RemoveChild; whether it is destroyed then
 * depends on its references. Heap nodes are left to the tree to destroy, while a test with a child
 * on the stack has to empty the list itself before the scope ends.
 */
#include "kyr/engine/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kyr {
namespace {

/// A tree object that records what happens to it.
class Node : public KyrObj {
  KYR_DECLARE_TYPE(KyrObj)

 public:
  Node(std::string name, Node* parent, std::string& log)
      : KyrObj(parent), name_(std::move(name)), log_(log) {
    // The child lists itself, so a test can make a heap node with a parent and drop the pointer,
    // as it does with the grandchild below.
    if (parent) parent->children_.push_back(this);
    SetOpenBit(true);
  }
  ~Node() override { log_ += "~" + name_ + " "; }

  bool Open() override { return true; }
  void Close() override {
    // Asked before the base closes the node, since the answer is about the state Close was called
    // in.
    if (CountsAsOpen()) log_ += "close:" + name_ + " ";
    KyrObj::Close();
  }
  // The pointer is erased before the base call, because that call may destroy the child and the
  // list must not hold it any longer.
  void RemoveChild(KyrObj* child) override {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    KyrObj::RemoveChild(child);
  }
  // RemoveChild shortens the list on each pass, so taking the front ends the loop; an iterator
  // would be invalidated by the erase.
  void RemoveChildren() override {
    while (!children_.empty()) RemoveChild(children_.front());
  }

  using KyrObj::SetDeleteAtOnce;
  using KyrObj::SetKeepInParent;
  using KyrObj::SetNew;
  bool refreshWorks = true;
  std::vector<KyrObj*> children_;

 protected:
  bool DoRefresh() override {
    if (!refreshWorks) Status().Set(KyrStatusCode::Error, "S0002", "gone", 0, {});
    return refreshWorks;
  }
  void RemovingFromParent() override { log_ += "leaving:" + name_ + " "; }

 private:
  std::string name_;
  // Belongs to the test and must outlive the node, whose destructor still writes to it.
  std::string& log_;
};
KYR_DEFINE_TYPE(Node)

class Leaf : public Node {
  KYR_DECLARE_TYPE(Node)
 public:
  using Node::Node;
};
KYR_DEFINE_TYPE(Leaf)

TEST(KyrObj, TypesAreDistinctAndFollowTheChain) {
  std::string log;
  Node root("root", nullptr, log);
  Leaf leaf("leaf", &root, log);
  EXPECT_NE(Node::StaticType(), Leaf::StaticType());
  EXPECT_NE(Node::StaticType(), KyrObj::StaticType());
  EXPECT_TRUE(leaf.IsA(Node::StaticType()));
  EXPECT_TRUE(leaf.IsA(KyrObj::StaticType()));
  EXPECT_FALSE(root.IsA(Leaf::StaticType()));
  EXPECT_EQ(leaf.Type(), Leaf::StaticType());
  // The leaf is on the stack and is destroyed before the root, so the root must not keep a pointer
  // to it.
  root.children_.clear();
}

TEST(KyrObj, TheLastReleaseKeepsAListedObjectUnlessItIsNew) {
  std::string log;
  auto* root = new Node("root", nullptr, log);
  root->AddRef();
  auto* kept = new Node("kept", root, log);
  kept->SetKeepInParent(true);
  kept->AddRef();
  kept->ReleaseRef();
  EXPECT_EQ(log, "");
  // Holds although a reference was taken and given back; the node is still listed in its parent.
  EXPECT_TRUE(kept->IsNeverReferenced());

  auto* fresh = new Node("fresh", root, log);
  fresh->SetKeepInParent(true);
  fresh->SetNew(true);
  fresh->AddRef();
  fresh->ReleaseRef();
  EXPECT_EQ(log, "leaving:fresh ~fresh ");  // removed from the parent and destroyed
  EXPECT_EQ(root->children_.size(), 1u);

  log.clear();
  root->ReleaseRef();  // no parent: the children go first, then the root
  EXPECT_EQ(log, "leaving:kept ~kept ~root ");
}

TEST(KyrObj, RemoveFromParentDestroysUnreferencedAndOrphansReferenced) {
  std::string log;
  Node root("root", nullptr, log);
  auto* loose = new Node("loose", &root, log);
  root.RemoveChild(loose);
  // Removal by the parent logs a close first, unlike the last release of a new node above, which
  // logs only leaving and destruction.
  EXPECT_EQ(log, "close:loose leaving:loose ~loose ");

  log.clear();
  auto* held = new Node("held", &root, log);
  new Node("grandchild", held, log);
  held->AddRef();
  root.RemoveChild(held);
  // Children go before the node itself. There is no "~held" yet, because the reference keeps the
  // node alive as an orphan until it is released.
  EXPECT_EQ(log, "close:grandchild leaving:grandchild ~grandchild close:held leaving:held ");
  EXPECT_EQ(held->GetParent(), nullptr);
  log.clear();
  held->ReleaseRef();
  EXPECT_EQ(log, "~held ");
}

TEST(KyrObj, CloseAndRefreshNeedAParent) {
  std::string log;
  Node root("root", nullptr, log);
  // A marker: if Close did any work on a node without a parent, this error would be the thing to
  // change.
  root.Status().Set(KyrStatusCode::Error);
  root.Close();
  EXPECT_EQ(log, "");
  EXPECT_EQ(root.Status().GetCode(), KyrStatusCode::Error);
  EXPECT_FALSE(root.Refresh());

  auto* child = new Node("child", &root, log);
  child->SetNew(true);
  child->refreshWorks = false;
  // True despite refreshWorks being false, so DoRefresh is not what decides for a new node.
  EXPECT_TRUE(child->Refresh());  // nothing to re-read yet
  child->SetNew(false);
  EXPECT_FALSE(child->Refresh());  // gone from its source: leaves the tree
  // The child had no reference, so the failed refresh destroyed it and the pointer must not be
  // used from here on.
  EXPECT_EQ(log, "close:child leaving:child ~child ");
  EXPECT_TRUE(root.children_.empty());
}

TEST(KyrObj, AnObjectGoneFromItsSourceTellsItsHolderWhy) {
  std::string log;
  Node root("root", nullptr, log);
  auto* child = new Node("child", &root, log);
  // Without this reference the failed refresh would destroy the child, and its status could not be
  // read afterwards.
  child->AddRef();
  child->refreshWorks = false;
  EXPECT_FALSE(child->Refresh());
  EXPECT_TRUE(root.children_.empty());
  EXPECT_EQ(child->Status().GetCode(), KyrStatusCode::Error);
  EXPECT_EQ(child->Status().GetSQLState(), "S0002");
  child->ReleaseRef();
}

TEST(KyrObj, UiActionsClimbToTheFirstHandler) {
  std::string log;
  Node root("root", nullptr, log);
  Node child("child", &root, log);
  const KyrUiActionDescription question{KyrUiActionDescription::Kind::YesNo, "Drop it?"};
  EXPECT_EQ(child.DoUiAction(question), KyrUiActionDescription::NobodyAnswered);
  struct Answer {
    static long No(void*, void* action) {
      return static_cast<KyrUiActionDescription*>(action)->text == "Drop it?"
                 ? KyrUiActionDescription::No
                 : KyrUiActionDescription::Yes;
    }
  };
  // Only the root gets a handler; the same question put to the child now climbs one level and
  // returns No instead of NobodyAnswered.
  root.SetUiActionHdl(Link(nullptr, Answer::No));
  EXPECT_EQ(child.DoUiAction(question), KyrUiActionDescription::No);
  EXPECT_FALSE(KyrUiActionDescription::MayGoOn(child.DoUiAction(question)));
  root.children_.clear();
}

}  // namespace
}  // namespace kyr
