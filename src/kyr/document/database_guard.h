#pragma once

namespace kyr {

class KyrDatabase;
class KyrDatabaseImpl;

/// Holds a document's lock and one reference to it while attached, so that the document
/// outlives an operation that drops it. The lock is re-entrant: operations that nest attach
/// guards of their own to the same document.
class KyrDatabaseGuard {
 public:
  KyrDatabaseGuard() = default;
  explicit KyrDatabaseGuard(const KyrDatabaseImpl* document) { attach(document); }
  explicit KyrDatabaseGuard(const KyrDatabase* database) { attach(database); }
  KyrDatabaseGuard(const KyrDatabaseGuard&) = delete;
  KyrDatabaseGuard& operator=(const KyrDatabaseGuard&) = delete;
  virtual ~KyrDatabaseGuard() { clear(); }

  /// Attaches the document (nothing when it is attached already); null only clears.
  void attach(const KyrDatabaseImpl* document);
  /// Attaches the database's document, or clears for a null database or one without document.
  void attach(const KyrDatabase* database);
  /// Releases lock and reference; the last reference destroys the document.
  void clear();

 private:
  KyrDatabaseImpl* document_ = nullptr;
};

}  // namespace kyr
