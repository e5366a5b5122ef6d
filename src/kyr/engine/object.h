#pragma once

#include <cstddef>
#include <cstdint>

#include "kyr/engine/answer.h"
#include "kyr/engine/runtime_type.h"
#include "kyr/engine/status.h"
#include "kyr/platform/base/link.h"
#include "kyr/platform/text/string.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {

/// A question that an object puts to the application's user interface.
struct KyrUiActionDescription {
  /// The kind of question.
  enum class Kind : std::uint16_t { YesNo = 1 };
  /// The application's answer.
  enum RETURN : std::uint16_t {
    Yes = 1,
    No = 2,
    Cancel = 3,
    NobodyAnswered = 4,
  };

  Kind kind = Kind::YesNo;
  String text;

  /// Whether a caller about to take an irreversible step may go on.
  static bool MayGoOn(RETURN answer) { return answer == Yes || answer == NobodyAnswered; }
};

/// The base of every object of the engine's tree (environment, workspace, database, document,
/// connection, table, view, index, relation, cursor, query, form and report).
///
/// Lifetime: an object is made unreferenced (the count carries the never-referenced mark) and its
/// parent holds no reference. It is destroyed only through `QueryDelete`: when the last reference
/// goes, or when `RemoveFromParent` finds nobody holding it. An object listed in its parent with
/// keep-in-parent set outlives its last reference there until the parent removes it.
///
/// Status: every operation leaves its outcome in `Status()`.
class KyrObj : public QwRefBase {
  KYR_DECLARE_ROOT_TYPE()

 public:
  KyrObj(const KyrObj&) = delete;
  KyrObj& operator=(const KyrObj&) = delete;
  ~KyrObj() override;

  /// Run when the last reference goes: the object stays listed in its parent (keep in parent set
  /// and not new), asks its parent to remove it, or, without parent or with delete-at-once set,
  /// removes its children and is destroyed.
  void QueryDelete() override;

  /// Re-reads the object through `DoRefresh`. True at once for a new object in a parent; false
  /// for one that does not count as open. When `DoRefresh` fails the object has vanished from its
  /// source and leaves its parent, which may destroy it: the caller must not touch it again
  /// unless it holds a reference.
  virtual bool Refresh();
  /// Drops the child from this object's lists and detaches it (`RemoveFromParent`).
  virtual void RemoveChild(KyrObj* child);
  /// Removes every child. The base has none.
  virtual void RemoveChildren() {}
  virtual bool Open() = 0;
  /// Closes an object that counts as open: code 10, open and new cleared, the close handler told.
  virtual void Close();
  /// Asks the nearest handler up the tree; `NobodyAnswered` when there is none.
  virtual KyrUiActionDescription::RETURN DoUiAction(const KyrUiActionDescription& action);
  /// Whether the other object describes the same thing. The base answers false.
  virtual bool Compare(const KyrObj& other) const;

  /// Detaches the object from its parent, closing it first when open. An unreferenced object is
  /// destroyed; a referenced one loses its children and lives on, orphaned.
  void RemoveFromParent();

  KyrStatus& Status() { return status_; }
  const KyrStatus& Status() const { return status_; }
  KyrObj* GetParent() const { return parent_; }

  /// Open bit set and a parent present.
  bool CountsAsOpen() const { return open_ && parent_ != nullptr; }
  bool IsOpenBitSet() const { return open_; }
  bool IsNew() const { return new_; }
  bool KeepsInParent() const { return keepInParent_; }
  bool DeletesAtOnce() const { return deleteAtOnce_; }

  void SetCloseHdl(const Link& handler) { closeHandler_ = handler; }
  const Link& GetCloseHdl() const { return closeHandler_; }
  void SetUiActionHdl(const Link& handler) { uiActionHandler_ = handler; }
  const Link& GetUiActionHdl() const { return uiActionHandler_; }

  /// An empty text, for operations that pass no context.
  static const String aEmptyString;

 protected:
  explicit KyrObj(KyrObj* parent = nullptr) : parent_(parent) {}

  /// Passes a public operation's answer through the check of answers (answer.h) and gives it back.
  /// The defaults name the operation that answers.
  bool Answer(bool answer, const char* function = __builtin_FUNCTION(),
              const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE()) const {
    return CheckAnswer(*this, answer, {function, file, line});
  }
  /// The same for an operation that answers with an object, or none.
  template <class T>
  T* Answer(T* object, const char* function = __builtin_FUNCTION(),
            const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE()) const {
    CheckAnswer(*this, object != nullptr, {function, file, line});
    return object;
  }
  std::nullptr_t Answer(std::nullptr_t, const char* function = __builtin_FUNCTION(),
                        const char* file = __builtin_FILE(),
                        std::uint32_t line = __builtin_LINE()) const {
    CheckAnswer(*this, false, {function, file, line});
    return nullptr;
  }

  /// Re-reads the object from its source. The base answers true.
  virtual bool DoRefresh() { return true; }
  /// Run just before the parent pointer is cleared.
  virtual void RemovingFromParent() {}

  void SetParent(KyrObj* parent) { parent_ = parent; }
  void SetOpenBit(bool on) { open_ = on; }
  void SetNew(bool on) { new_ = on; }
  void SetKeepInParent(bool on) { keepInParent_ = on; }
  void SetDeleteAtOnce(bool on) { deleteAtOnce_ = on; }

 private:
  KyrStatus status_;
  Link closeHandler_;
  Link uiActionHandler_;
  KyrObj* parent_;
  bool keepInParent_ = false;
  bool open_ = false;
  bool new_ = false;
  bool deleteAtOnce_ = false;
};

}  // namespace kyr
