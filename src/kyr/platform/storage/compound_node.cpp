#include "kyr/platform/storage/compound_node.h"

#include <algorithm>

namespace kyr {

CompoundNode::~CompoundNode() {
  // A deep tree goes level by level, so that its destructors do not nest.
  std::vector<std::shared_ptr<CompoundNode>> pending;
  for (auto& [key, child] : children) pending.push_back(std::move(child));
  children.clear();
  while (!pending.empty()) {
    std::shared_ptr<CompoundNode> node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() != 1) continue;  // held elsewhere; its holder destroys it
    for (auto& [key, child] : node->children) pending.push_back(std::move(child));
    node->children.clear();
  }
}

std::shared_ptr<CompoundNode> CompoundNode::Find(const ElementName& key) const {
  const auto found = children.find(key);
  return found == children.end() ? nullptr : found->second;
}

void CompoundNode::Attach(std::shared_ptr<CompoundNode> child) {
  child->parent = weak_from_this();
  const ElementName key = child->name;
  children.emplace(key, std::move(child));
}

std::shared_ptr<CompoundNode> CompoundNode::Detach() {
  std::shared_ptr<CompoundNode> self = shared_from_this();
  if (const std::shared_ptr<CompoundNode> storage = parent.lock()) storage->children.erase(name);
  parent.reset();
  return self;
}

bool CompoundNode::IsWithin(const CompoundNode& storage) const {
  if (this == &storage) return true;
  for (std::shared_ptr<const CompoundNode> up = parent.lock(); up; up = up->parent.lock()) {
    if (up.get() == &storage) return true;
  }
  return false;
}

std::optional<std::vector<ElementName>> CompoundNode::PathFrom(const CompoundNode& root) const {
  std::vector<ElementName> path;
  const CompoundNode* node = this;
  std::shared_ptr<const CompoundNode> holder;
  while (node != &root) {
    path.push_back(node->name);
    holder = node->parent.lock();
    if (!holder) return std::nullopt;
    node = holder.get();
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::shared_ptr<CompoundNode> CompoundNode::Resolve(const std::vector<ElementName>& path) {
  std::shared_ptr<CompoundNode> node = shared_from_this();
  for (const ElementName& step : path) {
    if (!node->IsStorage()) return nullptr;
    node = node->Find(step);
    if (!node) return nullptr;
  }
  return node;
}

std::shared_ptr<CompoundNode> CompoundNode::Copy() const {
  // Trees are copied by hand, level by level, so that a deep tree cannot exhaust the stack.
  std::shared_ptr<CompoundNode> top = Make(kind, name);
  std::vector<std::pair<const CompoundNode*, CompoundNode*>> pending{{this, top.get()}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->classId = from->classId;
    to->stateBits = from->stateBits;
    to->created = from->created;
    to->modified = from->modified;
    to->size = from->size;
    to->stored = from->stored;
    to->bytes = from->bytes;
    for (const auto& [key, child] : from->children) {
      std::shared_ptr<CompoundNode> copy = Make(child->kind, child->name);
      pending.emplace_back(child.get(), copy.get());
      to->Attach(std::move(copy));
    }
  }
  return top;
}

}  // namespace kyr
