/*
 * Presents a directory as a database whose tables are the files with one chosen extension. The
 * constructor resolves the DSN option to directory_ and extension_ and creates listing_ only if
 * that works, so a null listing_ is how OpenImpl learns of the failure. FillTableNames turns the
 * listed files into table names, and FileEntry goes the other way, from a name to a path in the
 * same directory. Columns, cursors and metadata come from here as the file driver's own classes.
 */
#include "kyr/file/file_connection.h"

#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/status.h"
#include "kyr/engine/tools.h"
#include "kyr/file/file_column.h"
#include "kyr/file/file_cursor.h"
#include "kyr/file/file_meta_data.h"
#include "kyr/file/file_table.h"
#include "kyr/platform/io/file_stat.h"
#include "kyr/platform/io/ini_manager.h"
#include "kyr/platform/io/url_object.h"

namespace kyr {
namespace {

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != text.npos; }

String PatternFor(const String& extension) {
  return extension.empty() ? String() : String("*.") + extension;
}

}  // namespace

KyrFILEConnection::KyrFILEConnection(KyrEnvironment* environment, const String& connect,
                                     std::string_view defaultExtension)
    : KyrConnection(environment, connect) {
  // Must come before LocateDatabase, whose error has to stay in the status for the caller to see.
  Status().SetCode(KyrStatusCode::Success);
  SetIdentifierCase(IdentifierCase::Files);
  noFileNameLimit_ = GetOptions().OptionBool("NOFILENAMELIMIT");
  showDeleted_ = GetOptions().OptionBool("DELETED");
  String pattern;
  if (!LocateDatabase(defaultExtension, pattern)) return;
  const DirEntry directory(directory_);
  if (!directory.IsValid()) return;
  DirEntry listed = pattern.empty() ? directory : directory + DirEntry(pattern);
  listed.ToAbs();
  listing_ = std::make_unique<Dir>(listed);
  SetCurrentCatalog(directory_);
}

KyrFILEConnection::~KyrFILEConnection() = default;

// Sets directory_ and extension_ and returns the listing pattern, or sets an error and returns
// false. With the DSN a file URL for /data/a.csv, the directory is /data, the extension csv and
// the pattern "*.csv". For a directory the extension comes from EXT or the default, and a wildcard
// name serves as the pattern unchanged.
bool KyrFILEConnection::LocateDatabase(std::string_view defaultExtension, String& pattern) {
  const String dsn = OptionValue("DSN");
  String path;
  if (!dsn.empty() && INetURLObject(dsn, INetProtocol::File).GetProtocol() == INetProtocol::File)
    path = JkxAppIniManagerProperty::GetIniManager().SubstPathVars(dsn);
  // The path is still empty here when the DSN is missing or is no file URL; it then counts as
  // FileKind::None and ends in the default branch.
  const DirEntry entry(path);
  switch (path.empty() ? FileKind::None : FileStat(entry).GetKind()) {
    case FileKind::Wild:
      directory_ = entry.GetPath().GetFull();
      extension_ = entry.GetExtension();
      pattern = entry.GetName();
      break;
    case FileKind::Directory:
      directory_ = entry.GetFull();
      // Tests whether EXT exists, not whether it has text: an empty EXT overrides the default and
      // selects files without an extension.
      extension_ = GetOptions().Exists("EXT") ? OptionValue("EXT") : String(defaultExtension);
      pattern = PatternFor(extension_);
      break;
    case FileKind::File:
      // The database is the whole directory: every file with the named file's extension.
      directory_ = entry.GetPath().GetFull();
      extension_ = entry.GetExtension();
      pattern = PatternFor(extension_);
      break;
    default:
      Status().Set(KyrStatusCode::Error, sqlstate::kWarning, KyrResId(KyrMessage::ConnectFailed), 0,
                   {});
      return false;
  }
  // FileEntry appends extension_ literally to table names, so one such as "*" could not name a
  // single file.
  if (HasWildcard(extension_)) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning, KyrResId(KyrMessage::WildcardExtension),
                 0, {});
    return false;
  }
  return true;
}

String KyrFILEConnection::ServerNames(KyrStatus&, KyrEnvironment*) { return "*"; }

DirEntry KyrFILEConnection::FileEntry(const String& name) const {
  return FileEntry(name, extension_);
}

// Refuses absolute and special names before joining, then checks the joined path as well. A
// refusal comes back as an entry flagged Invalid, which callers must test for.
DirEntry KyrFILEConnection::FileEntry(const String& name, std::string_view extension) const {
  const DirEntry named(name);
  if (named.GetFlag() != DirEntryFlag::Normal || named.IsAbs())
    return DirEntry(DirEntryFlag::Invalid);
  String file = name;
  if (!extension.empty()) file += String(".") + String(extension);
  DirEntry entry = DirEntry(directory_) + DirEntry(file);
  if (!IsInsideDirectory(entry)) return DirEntry(DirEntryFlag::Invalid);
  return entry;
}

// Compares path text. The slash added to the prefix keeps /database/a.csv from counting as inside
// /data, while the root already ends in one. An empty directory_ is turned away first, since its
// prefix would be "/" and match every absolute path. The directory itself is not inside.
bool KyrFILEConnection::IsInsideDirectory(const DirEntry& entry) const {
  if (directory_.empty()) return false;
  const String full = entry.GetFull();
  const String prefix = directory_ == "/" ? directory_ : directory_ + "/";
  return full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0;
}

// On success the reference taken here passes to the caller, who must release it; on failure it is
// released here and the result is null.
KyrFILETable* KyrFILEConnection::OpenPrivateTable(const String& name) {
  auto* table = dynamic_cast<KyrFILETable*>(CreateTableImpl());
  if (!table) return nullptr;
  table->AddRef();
  table->MarkPrivate();
  if (table->Open(name) && table->Status().IsSuccess()) return table;
  table->ReleaseRef();
  return nullptr;
}

void KyrFILEConnection::SetAutoCommit(bool) {}

// Resets the status, so an earlier error is lost. The environment is required because CreateColumn
// takes the number formatter from it.
bool KyrFILEConnection::CanMakeColumns() {
  Status().SetCode(KyrStatusCode::Success);
  if (!IsOpenBitSet() || !GetEnvironment()) {
    Status().SetSequenceError();
    return false;
  }
  return true;
}

KyrColumn* KyrFILEConnection::CreateColumn(const String& name, KyrDatabaseType type,
                                           std::uint32_t length, std::uint16_t scale,
                                           ColumnFlags flags) {
  if (!CanMakeColumns()) return nullptr;
  const std::uint32_t format =
      KyrTools::DefaultFormat(*GetEnvironment()->GetNumberFormatter(), type, scale);
  return new KyrFILEColumn(name, type, length, scale, flags, format);
}

KyrColumn* KyrFILEConnection::CreateColumn(const KyrColumn& column) {
  if (!CanMakeColumns()) return nullptr;
  return new KyrFILEColumn(column);
}

bool KyrFILEConnection::OpenImpl() {
  MakeTableNameMap();
  return listing_ && DirEntry(directory_).Exists();
}

bool KyrFILEConnection::CloseImpl() { return true; }

// Commit and rollback report an error instead of pretending to have ended a transaction;
// accordingly SetAutoCommit ignores its argument.
bool KyrFILEConnection::CommitImpl() {
  Status().Set(KyrStatusCode::Error);
  return false;
}

bool KyrFILEConnection::RollbackImpl() {
  Status().Set(KyrStatusCode::Error);
  return false;
}

KyrCursor* KyrFILEConnection::CreateCursorImpl(KyrCursorType type, std::uint16_t options) {
  return new KyrFILECursor(this, type, options);
}

void KyrFILEConnection::FillTableNames(KyrStringStlMap* names) {
  if (!listing_ || !names) return;
  listing_->Update();
  // A listing cut short would pass for a folder without those tables.
  if (listing_->GetError() != IoError::None) {
    Status().SetError(static_cast<std::uint32_t>(listing_->GetError()), KyrFileType::Database,
                      directory_);
    return;
  }
  // With the extension csv, orders.csv is entered as orders, which FileEntry can turn back into
  // the file. Without an extension the whole file name is the table name.
  for (std::size_t i = 0; i < listing_->Count(); ++i) {
    const DirEntry& file = (*listing_)[i];
    // Without a table extension only files without any extension are tables.
    if (extension_.empty() && !file.GetExtension().empty()) continue;
    (*names)[extension_.empty() ? file.GetName() : file.GetBase('.')] = true;
  }
}

void KyrFILEConnection::FillRelations(KyrRelationList&, const String&) {
  Status().SetDriverNotCapableError();
}

XDatabaseDescriptor* KyrFILEConnection::GetMetaDataImpl() { return new KyrFILEMetaData(this); }

}  // namespace kyr
