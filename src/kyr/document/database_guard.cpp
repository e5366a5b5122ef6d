#include "kyr/document/database_guard.h"

#include "kyr/document/database.h"
#include "kyr/document/database_impl.h"

namespace kyr {

void KyrDatabaseGuard::attach(const KyrDatabaseImpl* document) {
  if (document == document_) return;
  clear();
  if (!document) return;
  // The guard changes only the lock and the count, which callers of const objects share.
  document_ = const_cast<KyrDatabaseImpl*>(document);
  document_->Mutex().acquire();
  document_->AddRef();
}

void KyrDatabaseGuard::attach(const KyrDatabase* database) {
  // Held before it is locked: a close on another thread may end the database's hold meanwhile.
  KyrDatabaseImpl* document = database ? database->HoldDocument() : nullptr;
  attach(document);
  if (document) document->ReleaseRef();
}

void KyrDatabaseGuard::clear() {
  KyrDatabaseImpl* document = document_;
  if (!document) return;
  document_ = nullptr;
  document->Mutex().release();
  document->ReleaseRef();
}

}  // namespace kyr
