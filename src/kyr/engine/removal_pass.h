#pragma once

#include <unordered_set>
#include <utility>
#include <vector>

namespace kyr {

/// Removes children that were taken out of their lists in one pass, in their order. A child
/// that leaves by another road while the pass runs (the removal of an earlier one took it
/// along) is forgotten through `Forget` and skipped, so the pass never touches it again.
///
/// The owner keeps a pointer to the running pass, which its `RemoveChild` tells; passes may
/// nest, each told through the chain.
template <class T>
class KyrRemovalPass {
 public:
  /// Starts a pass over `children`; `running` is the owner's pointer to its running pass.
  KyrRemovalPass(std::vector<T*> children, KyrRemovalPass*& running)
      : children_(std::move(children)),
        pending_(children_.begin(), children_.end()),
        running_(running),
        outer_(std::exchange(running, this)) {}
  KyrRemovalPass(const KyrRemovalPass&) = delete;
  KyrRemovalPass& operator=(const KyrRemovalPass&) = delete;
  ~KyrRemovalPass() { running_ = outer_; }

  /// Calls `remove` for every child still pending, in order.
  template <class Remove>
  void Run(Remove remove) {
    for (T* child : children_)
      if (pending_.erase(child) != 0) remove(child);
  }

  /// The child has left: no running pass removes it any more.
  static void Forget(KyrRemovalPass* running, T* child) {
    for (; running; running = running->outer_) running->pending_.erase(child);
  }

 private:
  std::vector<T*> children_;
  std::unordered_set<T*> pending_;
  KyrRemovalPass*& running_;
  KyrRemovalPass* outer_;
};

}  // namespace kyr
