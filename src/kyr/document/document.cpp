/*
 * Keeps one named form or report as a stream in its kind's category of the database document.
 * Create and Open touch no stream: they check the name and mark the object open, and the first
 * successful Update puts a new object into the file and into the document's name list. Update and
 * both Get methods pass a callback to WithStream, which pairs the opening and release of the
 * category and copies the document's status here. Rename and Drop go through the document's
 * storage only for objects that are already stored.
 */
#include "kyr/document/document.h"

#include <array>

#include "kyr/document/database.h"
#include "kyr/document/database_guard.h"
#include "kyr/document/database_impl.h"
#include "kyr/document/storage_dir.h"
#include "kyr/document/stored_object.h"
#include "kyr/platform/storage/storage_stream.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

constexpr std::uint16_t kRead = 0x101;
constexpr std::uint16_t kWrite = 0x803;
constexpr std::uint16_t kReplace = 0x80B;
constexpr std::size_t kBlockSize = 8192;

StreamModes Mode(std::uint16_t bits) { return StreamModes::FromBits(bits); }

// The container's limit on element names, in UTF-16 units.
constexpr std::size_t kLongestElementName = 31;
constexpr std::string_view kCharactersNotInNames = "/\\:!";

// Counts the length after conversion to UTF-16, since the limit is in those units: a character
// outside the basic plane takes two. An empty name fails, 31 units pass and 32 do not.
bool FitsTheContainer(const String& name) {
  const std::size_t units = StringToOUString(name, TextEncoding::System).size();
  return units > 0 && units <= kLongestElementName &&
         name.find_first_of(kCharactersNotInNames) == String::npos;
}

constexpr std::uint32_t kAlreadyExists =
    static_cast<std::uint32_t>(KyrPlatformError::AlreadyExists);

}  // namespace

KYR_DEFINE_TYPE(KyrDocument)

KyrDocument::KyrDocument(KyrDatabase* database, DBObject kind) : KyrObj(database), kind_(kind) {
  SetKeepInParent(true);
}

KyrDatabase* KyrDocument::GetDatabase() const { return ParentDatabase(*this); }

// Must come first in the operations that use it: they go on to use the database and its document
// without testing either for null.
bool KyrDocument::Usable() { return StartStoredOperation(*this); }

// Needs a database with a document. Objects that are merely open are asked as well, because one
// created but not yet stored is missing from the document's list.
bool KyrDocument::IsNameFree(const String& name) {
  const KyrDatabaseImpl* document = GetDatabase()->GetDocument();
  // The stream would stand in for the directory or overwrite another object's bytes.
  if (!FitsTheContainer(name) || EqualsIgnoreCase(name, KyrStorageDir::kStreamName) ||
      document->HasObjectIgnoringCase(kind_, name) ||
      GetDatabase()->HasOpenObjectIgnoringCase(kind_, name)) {
    Status().SetError(kAlreadyExists, kind_, name);
    return false;
  }
  return true;
}

bool KyrDocument::Create(const String& name) {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  KyrDatabase* database = GetDatabase();
  if (!database || !database->GetDocument()) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  KyrDatabaseGuard guard(database);
  if (!IsNameFree(name)) return Answer(false);
  name_ = name;
  SetNew(true);
  SetOpenBit(true);
  return Answer(true);
}

bool KyrDocument::Open(const String& name) {
  name_ = name;
  return Answer(Open());
}

bool KyrDocument::Open() {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  if (!database || !database->GetDocument()) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  const bool listed = database->GetDocument()->HasObject(kind_, name_);
  if (!listed)
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), kind_, name_);
  SetOpenBit(listed);
  return Answer(listed);
}

// The result covers only the category and its release, not the stream. When the stream does not
// open, `use` never runs, so callers keep their own flag: Update starts with `written` false and
// fails, while Get starts with `failed` false and can still answer true.
template <class Use>
bool KyrDocument::WithStream(bool write, Use use) {
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrDatabaseImpl* document = database->GetDocument();
  KyrStatus& status = document->Status();
  status.SetCode(KyrStatusCode::Success);
  KyrStorage* category = document->OpenStorage(kind_, !write);
  if (!category) {
    Status() = status;
    return false;
  }
  bool used = false;
  const std::uint16_t mode = !write ? kRead : IsNew() ? kWrite : kReplace;
  // A new object's stream must be new: the container takes names that differ only in case
  // for one, and another object's bytes are not ours to overwrite.
  const StorageFlags flags =
      write && IsNew() ? StorageFlags(StorageFlag::MustBeNew) : StorageFlags();
  // The stream lives only inside this `if`, so its reference is given up before the category is
  // released and committed.
  if (QwRef<QwStorageStream> stream =
          category->OpenStream(KyrStatus::ToFileType(kind_), name_, Mode(mode), flags))
    used = use(*stream, status);
  // A writer keeps only what it finished; a reader leaves the caller's pending writes alone.
  const bool released = document->ReleaseStorage(kind_, write && used);
  // Copied after the release, so that an error of the commit arrives here too.
  Status() = status;
  return released;
}

bool KyrDocument::Update(QwStream& source) {
  if (!Usable()) return Answer(false);
  bool written = false;
  const bool released = WithStream(true, [&](QwStorageStream& stream, KyrStatus& status) {
    // Drops the old bytes first; otherwise storing 40 bytes over 100 would leave the last 60 of
    // the old ones behind.
    stream.SetStreamSize(0);
    written = !status.SetError(KyrDatabaseImpl::CopyTo(stream, source), kind_, name_);
    return written;
  });
  if (!released || !written) return Answer(false);
  // Listed only once the commit has succeeded. After a failure the object stays new, so a retry
  // again demands a stream that does not exist yet.
  if (IsNew()) {
    GetDatabase()->GetDocument()->Add(name_, kind_);
    SetNew(false);
  }
  return Answer(true);
}

bool KyrDocument::Get(QwStream& dest) {
  if (!Usable()) return Answer(false);
  bool failed = false;
  const bool released = WithStream(false, [&](QwStorageStream& stream, KyrStatus& status) {
    failed = status.SetError(KyrDatabaseImpl::CopyTo(dest, stream), kind_, name_);
    return !failed;
  });
  // An object never stored shows in the status alone; bytes that did not arrive are a failure.
  return Answer(released && !failed);
}

bool KyrDocument::Get(std::vector<std::uint8_t>& bytes) {
  if (!Usable()) return Answer(false);
  bool failed = false;
  const bool released = WithStream(false, [&](QwStorageStream& stream, KyrStatus& status) {
    bytes.clear();
    std::array<std::uint8_t, kBlockSize> block;
    stream.Seek(0);
    // A stream of 20000 bytes arrives as 8192, 8192 and 3616, then a read of 0 ends the loop. An
    // error can end it as well, hence the check of the stream's error afterwards.
    while (const std::size_t read = stream.Read(block.data(), block.size()))
      bytes.insert(bytes.end(), block.begin(), block.begin() + read);
    const IoError error = stream.GetError();
    failed =
        status.SetError(IsSuccess(error) ? 0 : static_cast<std::uint32_t>(error), kind_, name_);
    return !failed;
  });
  return Answer(released && !failed);
}

bool KyrDocument::Rename(const String& newName) {
  if (!Usable()) return Answer(false);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrDatabaseImpl* document = database->GetDocument();
  // A change of case alone keeps the stream; any other name must be free.
  if (!EqualsIgnoreCase(newName, name_) && !IsNameFree(newName)) return Answer(false);
  if (!IsNew() && !document->RenameStorage(name_, newName, kind_)) {
    Status() = document->Status();
    return Answer(false);
  }
  // The database is told the old name, which the exchange saves while the new one takes its place.
  const String oldName = std::exchange(name_, newName);
  database->ObjectRenamed(this, kind_, oldName);
  return Answer(true);
}

bool KyrDocument::Drop() {
  if (!Usable()) return Answer(false);
  KyrDatabase* database = GetDatabase();
  KyrDatabaseGuard guard(database);
  KyrDatabaseImpl* document = database->GetDocument();
  if (!IsNew() && !document->RemoveStorage(name_, kind_)) {
    Status() = document->Status();
    return Answer(false);
  }
  // Leaving the database may destroy this object: hold it until the end.
  QwRef<KyrDocument> self(this);
  SetOpenBit(false);
  SetNew(false);
  // `self` is declared after `guard` and therefore goes first: if it holds the last reference, the
  // object is destroyed while the guard still stands.
  database->RemoveChild(this);
  return Answer(true);
}

// Forgets the name, so reopening takes Open(name).
void KyrDocument::Close() {
  if (!CountsAsOpen()) return;
  name_.clear();
  KyrObj::Close();
}

bool KyrDocument::DoRefresh() {
  // Open refuses an object that counts as open, so the bit is cleared first. The name stays for
  // the new look-up; if the document no longer lists it, the object remains closed.
  SetOpenBit(false);
  return Open();
}

// Names are compared with case here, unlike in the check for free names, and a form never equals a
// report of the same name.
bool KyrDocument::Compare(const KyrObj& other) const {
  if (!other.IsA(KyrDocument::StaticType())) return false;
  const auto& document = static_cast<const KyrDocument&>(other);
  return name_ == document.name_ && kind_ == document.kind_;
}

}  // namespace kyr
