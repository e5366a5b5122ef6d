#include "kyr/document/database_impl.h"

#include <array>

#include "kyr/document/stored_text.h"
#include "kyr/engine/command_parser.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/io/ini_manager.h"
#include "kyr/platform/io/url_object.h"
#include "kyr/platform/thread/application.h"
#include "kyr/platform/time/international.h"

namespace kyr {
namespace {

constexpr std::uint16_t kUpdateFile = 0x407;      // read, write, must exist, deny writers
constexpr std::uint16_t kReadFile = 0x105;        // read, must exist
constexpr std::uint16_t kNewFile = 0x103;         // read, write, create
constexpr std::uint16_t kNewElement = 0x802;      // write, create
constexpr std::uint16_t kWriteElement = 0x803;    // read, write, create
constexpr std::uint16_t kReplaceElement = 0x80B;  // as kWriteElement, emptied first
constexpr std::uint16_t kReadElement = 0x105;
constexpr std::uint16_t kOpenElement = 0x101;    // read
constexpr std::uint16_t kUpdateElement = 0x103;  // read, write, create

constexpr const char* kConnectionStream = "Connection";
constexpr const char* kInfoStream = "TessarelDocument";
constexpr const char* kLayoutStream = "RelationLayout";
constexpr const char* kFormatStream = "Format";
constexpr const char* kCategories[] = {"Table", "Query", "Form", "Report"};
constexpr const char* kWasteBasket = "WasteBasket";
constexpr const char* kWasteCategories[] = {"Query", "Form", "Report"};

constexpr std::size_t kCopyBufferSize = 8192;

constexpr const char* kTableOption = "TABLE";
constexpr const char* kTypeOption = "TYP";
constexpr const char* kSourceOption = "DSN";
constexpr const char* kFilterMark = "TBL_FILTER";
constexpr char kNameEnd = '\v';

String TrimDelimiters(const String& text) {
  const std::size_t first = text.find_first_not_of(';');
  if (first == String::npos) return String();
  return text.substr(first, text.find_last_not_of(';') - first + 1);
}

StreamModes Mode(std::uint16_t bits) { return StreamModes::FromBits(bits); }

// Views are kept as tables are, so their storages follow the tables' case rule.
KyrFileType FileTypeOf(DBObject kind) {
  return KyrStatus::ToFileType(kind == DBObject::View ? DBObject::Table : kind);
}

std::uint32_t Code(IoError error) {
  return IsSuccess(error) ? 0 : static_cast<std::uint32_t>(error);
}

// The document file of a name: with the extension "kyr", added or put in place of another.
String DocumentFile(const String& name, bool replaceExtension) {
  DirEntry entry(name);
  if (replaceExtension || entry.GetExtension().empty())
    entry.SetExtension(KyrDatabaseImpl::kExtension);
  return entry.GetFull();
}

// Brackets long work on a document with the environment's begin and progress hooks and, on
// every way out, its end hook, so that an application's wait indicator always comes down.
class LongWork {
 public:
  explicit LongWork(KyrDatabaseImpl& document)
      : document_(document), environment_(document.GetEnvironment()) {
    if (!environment_) return;
    environment_->beginHook.Call(&document_);
    environment_->progressHook.Call(&document_);
  }
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;
  ~LongWork() {
    if (environment_) environment_->endHook.Call(&document_);
  }

 private:
  KyrDatabaseImpl& document_;
  KyrEnvironment* environment_;
};

}  // namespace

KYR_DEFINE_TYPE(KyrDatabaseImpl)

KyrDatabaseImpl::KyrDatabaseImpl(KyrObj* parent)
    : KyrObj(parent),
      formatter_(
          std::make_unique<QwNumberFormatter>(GetpApp()->GetAppInternational().GetLanguage())) {}

KyrDatabaseImpl::~KyrDatabaseImpl() {
  connection_ = nullptr;
  ReleaseRoot();
  RemoveTemporaryCopy();
}

bool KyrDatabaseImpl::TableNamesIgnoreCase() const {
  return connection_ && !connection_->HasCaseSensitiveTableNames();
}

bool KyrDatabaseImpl::NeedsLoaded() {
  if (loaded_ && root_) return true;
  Status().SetSequenceError();
  return false;
}

bool KyrDatabaseImpl::Load(const String& name) {
  if (loaded_) {
    Status().SetSequenceError();
    return Answer(false);
  }
  const DirEntry entry(name);
  if (name.empty() || entry.GetFlag() == DirEntryFlag::Invalid ||
      entry.GetFlag() == DirEntryFlag::None) {
    Status().SetError(Code(IoError::NotFound), KyrFileType::Database, name);
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  path_ = DocumentFile(name, false);
  return Answer(LoadImpl());
}

KyrEnvironment* KyrDatabaseImpl::GetEnvironment() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrWorkspace::StaticType())
             ? static_cast<KyrWorkspace*>(parent)->GetEnvironment()
             : nullptr;
}

void KyrDatabaseImpl::TakeScramblingKey() {
  if (const KyrEnvironment* environment = GetEnvironment())
    scramblingKey_ = environment->documentScramblingKey;
}

bool KyrDatabaseImpl::LoadImpl() {
  Status().SetCode(KyrStatusCode::Success);
  TakeScramblingKey();
  if (!OpenRoot()) return false;
  const KyrDocumentVersion version = root_->GetVersion();
  if (version == KyrDocumentVersion::Tessarel || version == KyrDocumentVersion::Unknown) {
    ReleaseRoot();
    RemoveTemporaryCopy();
    loaded_ = false;
    String message = KyrResId(KyrMessage::UnsupportedDocumentVersion);
    SearchAndReplace(message, "#", path_);
    Status().Set(KyrStatusCode::Error, sqlstate::kGeneralError, message, 0,
                 KyrResId(KyrMessage::UnsupportedDocumentVersionHelp));
    return false;
  }
  loaded_ = ReadContent();
  for (const DBObject kind : {DBObject::Query, DBObject::Form, DBObject::Report})
    loaded_ = loaded_ && ReadList(kind);
  if (loaded_) {
    AdjustConnectStr(true);
    Status().Set(KyrStatusCode::Success);
  }
  if (!loaded_) {
    ReleaseRoot();
    RemoveTemporaryCopy();
  }
  return loaded_;
}

bool KyrDatabaseImpl::OpenRoot() {
  // A copy read before stands for the file no longer.
  RemoveTemporaryCopy();
  root_ =
      QwRef<KyrStorage>(new KyrStorage(*this, path_, Mode(kUpdateFile), StorageFlag::Transacted));
  if (root_->IsOpen() && Succeeded()) return true;
  const bool foreign = root_->IsOpen();  // opened, but no document
  root_ = nullptr;
  if (foreign) return false;

  // Another opener writes the file, or we may not: read it as it is.
  Status().SetCode(KyrStatusCode::Success);
  root_ = QwRef<KyrStorage>(new KyrStorage(*this, path_, Mode(kReadFile), {}));
  if (root_->IsOpen() && Succeeded()) {
    readOnly_ = true;
    return true;
  }
  const bool foreignToo = root_->IsOpen();
  root_ = nullptr;
  if (foreignToo || !DirEntry(path_).Exists()) return false;

  // The file cannot be opened where it lies: read a private copy.
  Status().SetCode(KyrStatusCode::Success);
  temporary_ = DirEntry().TempName(kExtension);
  if (temporary_.GetFlag() != DirEntryFlag::Normal ||
      DirEntry(path_).CopyTo(temporary_) != IoError::None) {
    RemoveTemporaryCopy();
    Status().SetError(Code(IoError::AccessDenied), KyrFileType::Database, path_);
    return false;
  }
  root_ = QwRef<KyrStorage>(new KyrStorage(*this, temporary_.GetFull(), Mode(kReadFile), {}));
  if (!root_->IsOpen() || !Succeeded()) {
    root_ = nullptr;
    if (Status().IsError()) {
      // The copy is ours alone: the caller knows the document by its own file.
      String message = Status().GetMessage();
      SearchAndReplaceAll(message, temporary_.GetFull(), path_);
      Status().Set(KyrStatusCode::Error, Status().GetSQLState(), message, Status().GetNativeError(),
                   Status().GetContext());
    } else {
      Status().SetError(Code(IoError::AccessDenied), KyrFileType::Database, path_);
    }
    RemoveTemporaryCopy();
    return false;
  }
  readOnly_ = true;
  return true;
}

bool KyrDatabaseImpl::ReadContent() {
  QwStorage& storage = *root_->Platform();
  String connect = connect_;
  if (storage.IsStream(kConnectionStream)) {
    QwRef<QwStorageStream> stream = Stream(kConnectionStream, kReadElement);
    if (!stream) return false;
    if (!ReadConnection(*stream, root_->GetVersion(), scramblingKey_, connect))
      return StreamFailed(*stream, IoError::BadData);
  }
  String title = DirEntry(path_).GetBase();
  if (storage.IsStream(kInfoStream)) {
    QwRef<QwStorageStream> stream = Stream(kInfoStream, kReadElement);
    String line;
    if (!stream) return false;
    if (stream->ReadLine(line)) ReadDocumentTitle(FromStoredText(line), title);
    if (ReadFailed(*stream)) return false;
  }
  // Formats that make no sense leave the standard ones; the document stays usable.
  if (storage.IsStream(kFormatStream)) {
    QwRef<QwStorageStream> stream = Stream(kFormatStream, kReadElement);
    if (!stream) return false;
    formatter_->Load(*stream);
    if (ReadFailed(*stream)) return false;
  }
  connect_ = std::move(connect);
  title_ = std::move(title);
  version_ = root_->GetVersion();
  Status().Set(KyrStatusCode::Success);
  return true;
}

// A stream that the medium could not read is no missing or senseless content: what stood in for
// it would be stored by the next save.
bool KyrDatabaseImpl::ReadFailed(const QwStream& stream) {
  const IoError error = stream.GetError();
  if (IsSuccess(error) || error == IoError::BadData) return false;
  Status().SetError(Code(error), KyrFileType::Database, path_);
  return true;
}

QwRef<QwStorageStream> KyrDatabaseImpl::Stream(const char* name, std::uint16_t mode) {
  return root_->OpenStream(KyrFileType::Database, name, Mode(mode));
}

bool KyrDatabaseImpl::Open() {
  Status().SetCode(KyrStatusCode::Success);
  if (CountsAsOpen()) return Answer(true);
  const LongWork work(*this);
  if (!loaded_ && !LoadImpl()) return Answer(false);
  if (!root_) {
    Status().SetSequenceError();
    return Answer(false);
  }
  KyrEnvironment* environment = GetEnvironment();
  if (!environment) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  String connect;
  if (!ResolvedConnectStr(connect)) return Answer(false);
  connection_ = QwRef<KyrConnection>(environment->OpenConnection(connect));
  if (!connection_) {
    Status() = environment->Status();
    return Answer(false);
  }
  SetOpenBit(true);
  ListSourceTables();
  // The document opens even when its table list could not be saved.
  Status().Set(KyrStatusCode::Success);
  return Answer(true);
}

bool KyrDatabaseImpl::ResolvedConnectStr(String& connect) {
  connect = connect_;
  CommandParser parser(connect_, ';', '=', true, '"');
  if (!KyrEnvironment::IsFileServer(parser.OptionString(kTypeOption)) ||
      !parser.HasValue(kSourceOption))
    return true;
  // A file server's data source is a place on disk, and a relative one lies beside the
  // document, wherever that was moved.
  const String given =
      JkxAppIniManagerProperty::GetIniManager().SubstPathVars(parser.OptionString(kSourceOption));
  INetURLObject resolved;
  if (!INetURLObject(path_, INetProtocol::File).GetNewAbsURL(given, resolved) ||
      resolved.GetProtocol() != INetProtocol::File)
    return true;
  const String file = resolved.PathToFileName();
  if (file.empty() || DirEntry(file).GetFlag() == DirEntryFlag::Invalid) return true;
  // Inside quotes ';' and '=' stay part of the value; nothing protects a quote itself.
  if (file.find('"') != String::npos) {
    Status().SetError(Code(IoError::InvalidName), KyrFileType::Database, file);
    return false;
  }
  const bool quote = file.find_first_of(";=") != String::npos;
  parser.SetOption(kSourceOption, quote ? "\"" + file + "\"" : file);
  connect.clear();
  parser.Compose(connect);
  return true;
}

void KyrDatabaseImpl::ListSourceTables() {
  if (!readOnly_) {
    connection_->Status().SetCode(KyrStatusCode::Success);
    const std::uint16_t count = connection_->GetTableCount();
    // A listing that failed is no empty source: the list stays as it is.
    if (!connection_->Status().IsError()) {
      std::set<String, KyrNameOrder> source(KyrNameOrder{!TableNamesIgnoreCase()});
      for (std::uint16_t i = 0; i < count; ++i) source.insert(connection_->GetTableName(i));
      String tables;
      if (tableFilter_) {
        ReadList(DBObject::Table);
        for (const String& name : GetNames(DBObject::Table))
          if (source.count(name)) tables += name + kNameEnd;
      } else {
        for (std::uint16_t i = 0; i < count; ++i) tables += connection_->GetTableName(i) + kNameEnd;
      }
      BeginTrans();
      const bool listed = UpdateTables(tables);
      EndTrans(listed);
    }
  }
  ReadList(DBObject::Table);
  AdjustConnectStr(false);
  AdjustTableList();
}

void KyrDatabaseImpl::AdjustTableList() {
  hidden_ = std::set<String, KyrNameOrder>(KyrNameOrder{!TableNamesIgnoreCase()});
  if (!connection_ || !tableFilter_) return;
  std::vector<String> others;
  for (std::uint16_t i = 0; i < UINT16_MAX; ++i) {
    String name = connection_->GetTableName(i);
    if (name.empty()) break;
    if (!HasObject(DBObject::Table, name)) others.push_back(std::move(name));
  }
  // Taken out after the walk, which removing would otherwise restart.
  for (String& name : others) {
    connection_->RemoveTableName(name);
    hidden_.insert(std::move(name));
  }
}

bool KyrDatabaseImpl::IsHiddenTable(const String& name) const { return hidden_.count(name) != 0; }

String KyrDatabaseImpl::GetFullTableName(const String& name) {
  return connection_ ? KyrTable::GetFullName(*connection_, name, {}) : name;
}

bool KyrDatabaseImpl::AddTableStorage(const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  KyrStorage* storage = OpenStorage(DBObject::Table, false);
  if (!storage) return Answer(false);
  const bool made =
      static_cast<bool>(storage->OpenStorage(KyrFileType::Table, name, Mode(kReplaceElement), {}));
  if (!ReleaseStorage(DBObject::Table, made) || !made) return Answer(false);
  Add(name, DBObject::Table);
  AdjustConnectStr(false);
  return Answer(true);
}

void KyrDatabaseImpl::Refresh(DBObject kind) {
  switch (kind) {
    case DBObject::Table:
    case DBObject::View:
      if (connection_)
        ListSourceTables();
      else
        ReadList(DBObject::Table);
      break;
    case DBObject::Query:
    case DBObject::Form:
    case DBObject::Report:
      ReadList(kind);
      break;
    default:
      break;
  }
}

void KyrDatabaseImpl::Close() {
  Status().SetCode(KyrStatusCode::Success);
  connection_ = nullptr;
  depth_ = 0;
  for (NameList& list : lists_) list = {};
  hidden_.clear();
  ReleaseRoot();
  SetOpenBit(false);
  readOnly_ = false;
  RemoveTemporaryCopy();
}

void KyrDatabaseImpl::ReleaseRoot() {
  for (Category& category : categories_) category = {};
  root_ = nullptr;
}

void KyrDatabaseImpl::RemoveTemporaryCopy() {
  if (temporary_.GetFlag() == DirEntryFlag::Normal) temporary_.Kill();
  temporary_ = DirEntry(DirEntryFlag::None);
}

bool KyrDatabaseImpl::Create(const String& name, const String& title, const String& connect) {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  Status().SetCode(KyrStatusCode::Success);
  const LongWork work(*this);
  TakeScramblingKey();
  const String file = DocumentFile(name, true);
  if (DirEntry(file).Exists()) {
    Status().SetError(Code(IoError::AlreadyExists), KyrFileType::Database, file);
    return Answer(false);
  }
  root_ = QwRef<KyrStorage>(new KyrStorage(*this, file, Mode(kNewFile),
                                           {StorageFlag::MustBeNew, StorageFlag::Transacted}));
  const bool made = root_->IsOpen() && Succeeded();
  const auto makeStorages = [&](KyrStorage& parent, const auto& names) {
    for (const char* category : names)
      if (!parent.OpenStorage(KyrFileType::Database, category, Mode(kNewElement),
                              StorageFlag::MustBeNew))
        return false;
    return true;
  };
  bool written = made && makeStorages(*root_, kCategories);
  if (written) {
    QwRef<KyrStorage> waste = root_->OpenStorage(KyrFileType::Database, kWasteBasket,
                                                 Mode(kNewElement), StorageFlag::MustBeNew);
    written = waste && makeStorages(*waste, kWasteCategories);
  }
  written = written && static_cast<bool>(Stream(kConnectionStream, kWriteElement));
  if (written && !connect.empty()) {
    // The connect string goes in as any later one does, its table list into table storages.
    const String before = std::exchange(path_, file);
    loaded_ = true;
    written = AlterConnection(connect);
    loaded_ = false;
    if (!written) path_ = before;
  }
  written = written && WriteTitle(title) && root_->Commit();
  root_ = nullptr;
  if (!written) {
    // Only the file that this call made goes; `made` says it exists.
    if (made) DirEntry(file).Kill();
    return Answer(false);
  }
  path_ = file;
  connect_ = connect;
  title_ = title;
  version_ = KyrDocumentVersion::Current;
  loaded_ = true;
  return Answer(true);
}

bool KyrDatabaseImpl::WriteTitle(const String& title) {
  // The title is one line of its stream; a break would cut it there.
  if (title.find_first_of("\r\n") != String::npos) {
    Status().Set(KyrStatusCode::Error, sqlstate::kInvalidArgument,
                 KyrResId(KyrMessage::TitleNotStorable), 0, {});
    return false;
  }
  QwRef<QwStorageStream> stream = Stream(kInfoStream, kReplaceElement);
  if (!stream) return false;
  stream->WriteLine(ToStoredText(MakeDocumentInfo(title)));
  stream->Flush();
  return !Status().SetError(Code(stream->GetError()), KyrFileType::Database, path_);
}

bool KyrDatabaseImpl::Drop() {
  Status().SetCode(KyrStatusCode::Success);
  const LongWork work(*this);
  if (path_.empty()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  ReleaseRoot();
  const IoError error = DirEntry(path_).Kill();
  if (error == IoError::None || error == IoError::NotFound) {
    loaded_ = false;
    return Answer(true);
  }
  Status().SetError(Code(error), KyrFileType::Database, path_);
  root_ = QwRef<KyrStorage>(new KyrStorage(*this, path_, Mode(kReadFile), {}));
  if (!root_->IsOpen()) root_ = nullptr;
  return Answer(false);
}

bool KyrDatabaseImpl::Rename(const String& newName) {
  if (!NeedsLoaded()) return Answer(false);
  const LongWork work(*this);
  Status().SetCode(KyrStatusCode::Success);
  const String target = DocumentFile(newName, true);
  if (DirEntry(target).Exists()) {
    Status().SetError(Code(IoError::AlreadyExists), KyrFileType::Database, target);
    return Answer(false);
  }
  ReleaseRoot();
  const IoError error = DirEntry(path_).MoveTo(DirEntry(target));
  if (error != IoError::None) {
    Status().SetError(Code(error), KyrFileType::Database, path_);
    KyrStatus failure = Status();
    OpenRoot();
    Status() = failure;
    return Answer(false);
  }
  path_ = target;
  readOnly_ = false;
  return Answer(OpenRoot());
}

bool KyrDatabaseImpl::AlterConnection(const String& connect) {
  if (!NeedsLoaded()) return Answer(false);
  Status().SetCode(KyrStatusCode::Success);
  BeginTrans();
  // The file holds the mark of the filter in place of the table names, which its storages list.
  CommandParser parser(connect, ';', '=', true, '"');
  String text = connect;
  bool listed = true;
  if (parser.Exists(kTableOption)) {
    listed =
        UpdateTables(parser.HasValue(kTableOption) ? parser.OptionString(kTableOption) : String());
    String others;
    parser.Compose(others, kTableOption);
    text = TrimDelimiters(others) + ";" + kFilterMark;
    tableFilter_ = true;
  } else if (tableFilter_) {
    listed = UpdateTables(String());
    tableFilter_ = false;
  }
  if (!listed) {
    EndTrans(false);
    return Answer(false);
  }
  QwRef<QwStorageStream> stream = Stream(kConnectionStream, kReplaceElement);
  const KyrDocumentVersion written =
      stream ? WriteConnection(*stream, root_->GetVersion(), scramblingKey_, text)
             : KyrDocumentVersion::Unknown;
  if (written == KyrDocumentVersion::Unknown) {
    if (stream) StreamFailed(*stream, IoError::BadData);
    EndTrans(false);
    return Answer(false);
  }
  if (written != root_->GetVersion()) root_->SetVersion(static_cast<std::int32_t>(written));
  connect_ = connect;
  if (!EndTrans(true)) return Answer(false);
  if (connection_) {
    // An open connection offers what the new filter lets through; tables that the old one hid
    // come back with the names read again.
    if (!hidden_.empty()) connection_->GetTableCount();
    AdjustTableList();
  }
  return Answer(true);
}

bool KyrDatabaseImpl::AlterTitle(const String& title) {
  if (!NeedsLoaded()) return Answer(false);
  Status().SetCode(KyrStatusCode::Success);
  BeginTrans();
  if (!WriteTitle(title)) {
    EndTrans(false);
    return Answer(false);
  }
  title_ = title;
  return Answer(EndTrans(true));
}

bool KyrDatabaseImpl::AlterFormatter() {
  if (!NeedsLoaded()) return Answer(false);
  Status().SetCode(KyrStatusCode::Success);
  BeginTrans();
  QwRef<QwStorageStream> stream = Stream(kFormatStream, kReplaceElement);
  if (!stream || !formatter_->Save(*stream)) {
    if (stream) {
      const IoError error = stream->GetError();
      Status().SetError(Code(IsSuccess(error) ? IoError::WriteFault : error), KyrFileType::Database,
                        kFormatStream);
    }
    EndTrans(false);
    return Answer(false);
  }
  return Answer(EndTrans(true));
}

bool KyrDatabaseImpl::GetRelationLayout(QwStream& dest) {
  if (!NeedsLoaded()) return Answer(false);
  Status().SetCode(KyrStatusCode::Success);
  // A read: it takes part in no transaction, so a caller's pending writes stay.
  if (!root_->Platform()->IsStream(kLayoutStream)) {
    Status().SetError(Code(IoError::NotFound), KyrFileType::Database, kLayoutStream);
    return Answer(false);
  }
  QwRef<QwStorageStream> stream = Stream(kLayoutStream, kReadElement);
  if (!stream) return Answer(false);
  return Answer(!Status().SetError(CopyTo(dest, *stream), KyrFileType::Database, kLayoutStream));
}

bool KyrDatabaseImpl::AlterRelationLayout(QwStream& src) {
  if (!NeedsLoaded()) return Answer(false);
  Status().SetCode(KyrStatusCode::Success);
  BeginTrans();
  QwRef<QwStorageStream> stream = Stream(kLayoutStream, kReplaceElement);
  if (!stream || Status().SetError(CopyTo(*stream, src), KyrFileType::Database, kLayoutStream)) {
    EndTrans(false);
    return Answer(false);
  }
  return Answer(EndTrans(true));
}

std::uint32_t KyrDatabaseImpl::CopyTo(QwStream& dest, QwStream& src) {
  std::array<char, kCopyBufferSize> buffer;
  src.Seek(0);
  for (;;) {
    const std::size_t read = src.Read(buffer.data(), buffer.size());
    // The end shows as a short read with a warning; any other error is the copy's.
    if (!IsSuccess(src.GetError())) return Code(src.GetError());
    if (read == 0) {
      dest.Flush();
      return Code(dest.GetError());
    }
    if (dest.Write(buffer.data(), read) < read) {
      const IoError error = dest.GetError();
      return Code(IsSuccess(error) ? IoError::WriteFault : error);
    }
  }
}

bool KyrDatabaseImpl::BeginTrans() {
  if (depth_ == 0) saved_ = {connect_, title_, GetVersion(), tableFilter_, lists_, hidden_};
  ++depth_;
  return Answer(true);
}

bool KyrDatabaseImpl::EndTrans(bool commit) {
  if (depth_ <= 0) return true;
  if (!commit) {
    if (readOnly_ || !root_) {
      LeaveTrans();
      return true;
    }
    depth_ = 0;
    Restore();
    return root_->Revert();
  }
  if (--depth_ > 0) return true;
  if (!root_) return true;
  if (ProtectConnection() && root_->Commit()) return true;
  // The file stays as it was; so do we.
  const KyrStatus failure = Status();
  root_->Revert();
  Restore();
  Status() = failure;
  return false;
}

bool KyrDatabaseImpl::StreamFailed(const QwStorageStream& stream, IoError otherwise) {
  const IoError error = stream.GetError();
  Status().SetError(Code(IsSuccess(error) ? otherwise : error), KyrFileType::Database, path_);
  return false;
}

bool KyrDatabaseImpl::ProtectConnection() {
  const KyrDocumentVersion version = root_->GetVersion();
  if (readOnly_ ||
      (version != KyrDocumentVersion::Plain && version != KyrDocumentVersion::ScrambledPassword))
    return true;
  if (!root_->Platform()->IsStream(kConnectionStream)) return true;
  String stored;
  QwRef<QwStorageStream> reader = Stream(kConnectionStream, kReadElement);
  if (!reader) return false;
  if (!ReadConnection(*reader, version, scramblingKey_, stored))
    return StreamFailed(*reader, IoError::BadData);
  if (!KeepsSecretReadable(version, stored)) return true;
  QwRef<QwStorageStream> writer = Stream(kConnectionStream, kReplaceElement);
  if (!writer) return false;
  if (WriteConnection(*writer, KyrDocumentVersion::Current, scramblingKey_, stored) ==
      KyrDocumentVersion::Unknown)
    return StreamFailed(*writer, IoError::WriteFault);
  root_->SetVersion(static_cast<std::int32_t>(KyrDocumentVersion::Current));
  return true;
}

void KyrDatabaseImpl::Restore() {
  RestoreTexts();
  // The names follow the storages back.
  lists_ = std::move(saved_.lists);
  hidden_ = std::move(saved_.hidden);
}

void KyrDatabaseImpl::RestoreTexts() {
  connect_ = saved_.connect;
  title_ = saved_.title;
  version_ = saved_.version;
  tableFilter_ = saved_.tableFilter;
}

std::size_t KyrDatabaseImpl::CategoryIndex(DBObject kind) {
  switch (kind) {
    case DBObject::Query:
      return 1;
    case DBObject::Form:
      return 2;
    case DBObject::Report:
      return 3;
    default:
      return 0;  // tables and views
  }
}

bool KyrDatabaseImpl::HasCategory(DBObject kind) {
  return kind == DBObject::Table || kind == DBObject::View || kind == DBObject::Query ||
         kind == DBObject::Form || kind == DBObject::Report;
}

void KyrDatabaseImpl::LeaveTrans() {
  // Reads refresh the name lists; those stay.
  if (depth_ > 0 && --depth_ == 0) RestoreTexts();
}

KyrStorage* KyrDatabaseImpl::OpenStorage(DBObject kind, bool readOnly) {
  if (!HasCategory(kind)) {
    Status().SetDriverNotCapableError();
    return Answer(nullptr);
  }
  if (!NeedsLoaded()) return Answer(nullptr);
  // An error that an earlier operation left would read as this opening's.
  Status().SetCode(KyrStatusCode::Success);
  Category& category = categories_[CategoryIndex(kind)];
  BeginTrans();
  if (category.storage && (readOnly || !category.readOnly)) {
    category.reads.push_back(readOnly);
    return Answer(category.storage.get());
  }
  const bool reading = readOnly || readOnly_;
  QwRef<KyrStorage> storage = root_->OpenStorage(FileTypeOf(kind), kCategories[CategoryIndex(kind)],
                                                 Mode(reading ? kOpenElement : kUpdateElement), {});
  if (!storage) {
    // Ends what it began, and undoes nothing of the caller's.
    LeaveTrans();
    return Answer(nullptr);
  }
  // A reader further out keeps using the storage it was given.
  if (category.storage) category.superseded.push_back(std::move(category.storage));
  category.storage = std::move(storage);
  category.readOnly = reading;
  category.reads.push_back(readOnly);
  return Answer(category.storage.get());
}

bool KyrDatabaseImpl::ReleaseStorage(DBObject kind, bool commit) {
  if (!HasCategory(kind)) {
    Status().SetDriverNotCapableError();
    return Answer(false);
  }
  Category& category = categories_[CategoryIndex(kind)];
  if (category.reads.empty()) return Answer(true);
  // Openings nest, so the last one given out is the one given back.
  const bool read = category.reads.back() || category.readOnly;
  category.reads.pop_back();
  if (category.reads.empty()) {
    category.storage = nullptr;  // writes its directory
    category.superseded.clear();
  }
  // A read ends its part of the transaction and leaves the writers' pending changes alone.
  if (!commit && read) {
    LeaveTrans();
    return Answer(true);
  }
  if (commit) return Answer(EndTrans(true));
  // A revert keeps the status that tells why the caller gave up.
  const KyrStatus before = Status();
  const bool reverted = EndTrans(false);
  if (reverted) Status() = before;
  return Answer(reverted);
}

bool KyrDatabaseImpl::HasObject(DBObject kind, const String& name) const {
  if (!HasCategory(kind)) return false;
  const NameList& list = lists_[CategoryIndex(kind)];
  if (kind != DBObject::Table && kind != DBObject::View) return list.index.count(name) != 0;
  const auto listed = [&](const String& table) {
    return TableNamesIgnoreCase() ? list.folded.count(table) != 0 : list.index.count(table) != 0;
  };
  // The list holds qualified names; a name without its schema or catalog is completed first.
  return listed(name) || (connection_ && listed(KyrTable::GetFullName(*connection_, name, {})));
}

bool KyrDatabaseImpl::HasObjectIgnoringCase(DBObject kind, const String& name) const {
  return lists_[CategoryIndex(kind)].folded.count(name) != 0;
}

const std::vector<String>& KyrDatabaseImpl::GetNames(DBObject kind) const {
  static const std::vector<String> kNone;
  return HasCategory(kind) ? lists_[CategoryIndex(kind)].names : kNone;
}

void KyrDatabaseImpl::Add(const String& name, DBObject kind) {
  if (!HasCategory(kind)) return;
  NameList& list = lists_[CategoryIndex(kind)];
  if (!list.index.insert(name).second) return;
  list.names.push_back(name);
  list.folded.insert(name);
}

void KyrDatabaseImpl::Forget(const String& name, DBObject kind) {
  if (!HasCategory(kind)) return;
  NameList& list = lists_[CategoryIndex(kind)];
  String listed = name;
  // Where the source ignores the case of table names, so does its entry.
  if (!list.index.count(name) && CategoryIndex(kind) == 0 && TableNamesIgnoreCase()) {
    if (const auto folded = list.folded.find(name); folded != list.folded.end()) listed = *folded;
  }
  if (list.index.erase(listed) == 0) return;
  std::erase(list.names, listed);
  // Only the entry of this name goes, not one that differs in case.
  for (auto [it, end] = list.folded.equal_range(listed); it != end; ++it) {
    if (*it != listed) continue;
    list.folded.erase(it);
    break;
  }
}

bool KyrDatabaseImpl::ReadList(DBObject kind) {
  if (!HasCategory(kind)) return true;
  NameList& list = lists_[CategoryIndex(kind)];
  list = {};
  KyrStorage* storage = OpenStorage(kind, true);
  // A category that the document lacks holds nothing; one that is there and does not open
  // would pass for empty.
  if (!storage) return !root_->HasStorage(kCategories[CategoryIndex(kind)], false);
  const bool storages = kind != DBObject::Form && kind != DBObject::Report;
  for (String& name : storages ? storage->GetStorageNames(true) : storage->GetStreamNames())
    Add(name, kind);
  ReleaseStorage(kind, false);
  return true;
}

KyrFileType KyrDatabaseImpl::FileTypeOfCategory(const KyrStorage& storage) const {
  constexpr DBObject kKinds[kCategoryCount] = {DBObject::Table, DBObject::Query, DBObject::Form,
                                               DBObject::Report};
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    const Category& category = categories_[i];
    bool found = category.storage.get() == &storage;
    for (const QwRef<KyrStorage>& old : category.superseded) found = found || old.get() == &storage;
    if (found) return FileTypeOf(kKinds[i]);
  }
  return KyrFileType::Database;
}

QwRef<KyrStorage> KyrDatabaseImpl::OpenStorage(KyrStorage& parent, const String& name,
                                               StreamModes mode, StorageFlags flags) {
  Status().SetCode(KyrStatusCode::Success);
  return parent.OpenStorage(FileTypeOfCategory(parent), name, mode, flags);
}

QwRef<QwStorageStream> KyrDatabaseImpl::OpenStream(KyrStorage& storage, const String& name,
                                                   StreamModes mode) {
  Status().SetCode(KyrStatusCode::Success);
  // The directory stream maps the element names; written by anyone else it loses them all.
  if (storage.HasDirectory() && EqualsIgnoreCase(name, KyrStorageDir::kStreamName)) {
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::AccessDenied),
                      FileTypeOfCategory(storage), name);
    return nullptr;
  }
  return storage.OpenStream(KyrFileType::Database, name, mode);
}

QwRef<QwStorageStream> KyrDatabaseImpl::OpenContent(KyrStorage& storage, StreamModes mode) {
  return OpenStream(storage, "Content", mode);
}

bool KyrDatabaseImpl::RenameStorage(const String& oldName, const String& newName, DBObject kind) {
  KyrStorage* storage = OpenStorage(kind, false);
  if (!storage) return Answer(false);
  const bool storages = kind != DBObject::Form && kind != DBObject::Report;
  if (!storage->Rename(FileTypeOf(kind), oldName, newName, storages)) {
    ReleaseStorage(kind, false);
    return Answer(false);
  }
  if (!ReleaseStorage(kind, true)) return Answer(false);
  Forget(oldName, kind);
  Add(newName, kind);
  if (CategoryIndex(kind) == 0) AdjustConnectStr(false);
  return Answer(true);
}

bool KyrDatabaseImpl::RemoveStorage(const String& name, DBObject kind) {
  KyrStorage* storage = OpenStorage(kind, false);
  if (!storage) return Answer(false);
  const bool storages = kind != DBObject::Form && kind != DBObject::Report;
  if (!storage->Remove(FileTypeOf(kind), name, storages)) {
    ReleaseStorage(kind, false);
    return Answer(false);
  }
  if (!ReleaseStorage(kind, true)) return Answer(false);
  Forget(name, kind);
  if (CategoryIndex(kind) == 0) {
    AdjustConnectStr(false);
    AdjustTableList();
  }
  return Answer(true);
}

bool KyrDatabaseImpl::CanUseWaste(DBObject kind) {
  if (!NeedsLoaded()) return false;
  if (kind != DBObject::Query && kind != DBObject::Form && kind != DBObject::Report) {
    Status().SetDriverNotCapableError();
    return false;
  }
  if (readOnly_) {
    Status().SetError(Code(IoError::AccessDenied), KyrFileType::Database, path_);
    return false;
  }
  return true;
}

QwRef<KyrStorage> KyrDatabaseImpl::OpenWasteObjectStorage(DBObject kind, const String& name,
                                                          bool create) {
  const std::uint16_t mode = create ? kWriteElement : kOpenElement;
  QwRef<KyrStorage> waste = root_->OpenStorage(KyrFileType::Database, kWasteBasket, Mode(mode), {});
  if (!waste) return nullptr;
  QwRef<KyrStorage> category =
      waste->OpenStorage(KyrFileType::Database, kCategories[CategoryIndex(kind)], Mode(mode), {});
  if (!category) return nullptr;
  return category->OpenStorage(FileTypeOf(kind), name, Mode(mode), {});
}

bool KyrDatabaseImpl::DeleteObject(DBObject kind, const String& name) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CanUseWaste(kind)) return Answer(false);
  KyrStorage* source = OpenStorage(kind, false);
  if (!source) return Answer(false);
  QwRef<KyrStorage> waste = OpenWasteObjectStorage(kind, name, true);
  if (!waste) {
    ReleaseStorage(kind, false);
    return Answer(false);
  }
  const bool query = kind == DBObject::Query;
  // The basket holds one object per name: the one deleted before goes.
  for (const String& old : query ? waste->GetStorageNames(true) : waste->GetStreamNames()) {
    if (query)
      waste->RemoveStorage(old, false);
    else
      waste->Platform()->Remove(old);
  }
  String target = "deleted_";
  if (!waste->GetUniqueObjectName(target, false)) {
    waste = nullptr;
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                 KyrResId(KyrMessage::NoNameForDeletedObject), 0, "");
    ReleaseStorage(kind, false);
    return Answer(false);
  }
  const bool moved = query ? source->MoveStorage(name, *waste, target, false)
                           : source->Platform()->MoveTo(name, *waste->Platform(), target);
  waste = nullptr;
  if (!moved) {
    source->Platform()->ResetError();
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                 KyrResId(KyrMessage::DeletedObjectNotMoved), 0,
                 KyrResId(KyrMessage::DeletedObjectNotMovedHelp));
    ReleaseStorage(kind, false);
    return Answer(false);
  }
  if (!ReleaseStorage(kind, true)) return Answer(false);
  Forget(name, kind);
  return Answer(true);
}

bool KyrDatabaseImpl::UndeleteObject(DBObject kind, String& name) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CanUseWaste(kind)) return Answer(false);
  KyrStorage* target = OpenStorage(kind, false);
  if (!target) return Answer(false);
  QwRef<KyrStorage> waste = OpenWasteObjectStorage(kind, name, true);
  const bool query = kind == DBObject::Query;
  const std::vector<String> deleted = !waste  ? std::vector<String>()
                                      : query ? waste->GetStorageNames(true)
                                              : waste->GetStreamNames();
  if (deleted.empty()) {
    // Nothing to restore: the transaction ends all the same.
    waste = nullptr;
    ReleaseStorage(kind, false);
    if (Status().IsSuccess()) Status().SetError(Code(IoError::NotFound), kind, name);
    return Answer(false);
  }
  String newName = name;
  const bool taken =
      query ? target->HasStorage(newName, false) : target->Platform()->IsContained(newName);
  if (taken && !target->GetUniqueObjectName(newName, false)) {
    waste = nullptr;
    ReleaseStorage(kind, false);
    if (Status().IsSuccess()) Status().SetError(Code(IoError::AlreadyExists), kind, name);
    return Answer(false);
  }
  const bool moved = query
                         ? waste->MoveStorage(deleted.front(), *target, newName, false)
                         : waste->Platform()->MoveTo(deleted.front(), *target->Platform(), newName);
  waste = nullptr;
  if (!moved) {
    Status().Set(KyrStatusCode::Error, sqlstate::kWarning,
                 KyrResId(KyrMessage::DeletedObjectNotMoved), 0, "");
    ReleaseStorage(kind, false);
    return Answer(false);
  }
  if (!ReleaseStorage(kind, true)) return Answer(false);
  Add(newName, kind);
  name = newName;
  return Answer(true);
}

bool KyrDatabaseImpl::HasObjectDeleted(DBObject kind, const String& name) {
  // A reader sees what a writer deleted; only a change of the basket needs a writable file.
  const bool kept = kind == DBObject::Query || kind == DBObject::Form || kind == DBObject::Report;
  if (!kept || !loaded_ || !root_ ||
      !root_->Platform()->IsStorage(root_->ElementName(kWasteBasket, false)))
    return false;
  // An error that an earlier operation left would read as a failed opening here.
  const KyrStatus before = Status();
  Status().SetCode(KyrStatusCode::Success);
  QwRef<KyrStorage> waste = OpenWasteObjectStorage(kind, name, false);
  Status() = before;
  if (!waste) return false;
  return kind == DBObject::Query ? waste->HasStorages() : waste->HasStreams();
}

bool KyrDatabaseImpl::DestroyDeletedObject(DBObject kind, const String& name) {
  if (!CanUseWaste(kind)) return Answer(false);
  Status().SetCode(KyrStatusCode::Success);
  BeginTrans();
  const KyrStatus before = Status();
  QwRef<KyrStorage> waste =
      root_->OpenStorage(KyrFileType::Database, kWasteBasket, Mode(kWriteElement), {});
  QwRef<KyrStorage> category =
      waste ? waste->OpenStorage(KyrFileType::Database, kCategories[CategoryIndex(kind)],
                                 Mode(kWriteElement), {})
            : nullptr;
  if (!category || !category->HasStorage(name, false)) {
    Status() = before;
    category = nullptr;
    waste = nullptr;
    LeaveTrans();
    return Answer(true);
  }
  const bool removed = category->RemoveStorage(name, false);
  category = nullptr;
  waste = nullptr;
  return Answer(EndTrans(removed) && removed);
}

bool KyrDatabaseImpl::UpdateTables(const String& tables) {
  const LongWork work(*this);
  std::set<String> wanted;
  std::vector<String> order;
  for (std::size_t begin = 0; begin < tables.size();) {
    const std::size_t end = std::min(tables.find(kNameEnd, begin), tables.size());
    if (end == begin) break;
    const String name = tables.substr(begin, end - begin);
    if (wanted.insert(name).second) order.push_back(name);
    begin = end + 1;
  }
  KyrStorage* storage = OpenStorage(DBObject::Table, false);
  if (!storage) return false;
  bool done = true;
  for (const String& name : storage->GetStorageNames(true))
    if (!wanted.count(name)) done = storage->Remove(KyrFileType::Table, name, true) && done;
  for (const String& name : order)
    if (done && !storage->HasStorage(name, true))
      done = static_cast<bool>(
          storage->OpenStorage(KyrFileType::Table, name, Mode(kReplaceElement), {}));
  if (!done) {
    ReleaseStorage(DBObject::Table, false);
    return false;
  }
  if (!ReleaseStorage(DBObject::Table, true)) return false;
  ReadList(DBObject::Table);
  return true;
}

void KyrDatabaseImpl::AdjustConnectStr(bool read) {
  if (!read && !tableFilter_) return;
  CommandParser parser(connect_, ';', '=', true, '"');
  if (read) tableFilter_ = parser.Exists(kFilterMark);
  if (!tableFilter_) return;
  ReadList(DBObject::Table);
  String names;
  for (const String& name : GetNames(DBObject::Table)) {
    // Inside quotes ';' and '=' stay part of the value; a quote itself cannot be protected.
    if (name.find('"') != String::npos) continue;
    names += name;
    names += kNameEnd;
  }
  String composed;
  parser.Compose(composed, String(kFilterMark) + ";" + kTableOption);
  const bool quote = names.find_first_of(";=") != String::npos;
  connect_ = TrimDelimiters(composed) + ";" + kTableOption + "=" + (quote ? "\"" : "") + names +
             (quote ? "\"" : "");
}

}  // namespace kyr
