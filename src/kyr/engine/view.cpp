/*
 * Lets a view act as a table by borrowing the columns and privileges of a driver table opened
 * under the same name. `Update` with a statement runs CREATE VIEW, enters the view in its
 * document, and only then opens and wraps the driver table; each later failure undoes the earlier
 * steps. `UpdateStorage` follows the same path for a view that already exists, so it undoes only
 * the document entry. The view owns one reference to the wrapped table, which every path gives
 * back through `ReleaseWrappedTable`.
 */
#include "kyr/engine/view.h"
#include "kyr/engine/operation.h"

#include "kyr/engine/connection.h"
#include "kyr/engine/meta_data.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrView)

namespace {

// A view shows its table's rights, but its structure and references are not its own.
constexpr std::uint16_t kViewPrivilegeMask = 0xFFF5;

}  // namespace

KyrView::KyrView(KyrConnection* connection) : KyrTable(connection) { SetView(true); }

KyrView::~KyrView() { ReleaseWrappedTable(); }

// The member is cleared before the table is detached, so nothing called from there still finds it
// wrapped.
void KyrView::ReleaseWrappedTable() {
  KyrTable* table = std::exchange(wrapped_, nullptr);
  if (!table) return;
  // Unlisted in its connection, the table would outlive our reference there: detach it first.
  table->RemoveFromParent();
  table->ReleaseRef();
}

void KyrView::SetWrappedTable(KyrTable* table) {
  if (table == wrapped_) return;
  // The new table is referenced before the old one goes, so releasing the old one cannot destroy
  // it. A null table just unwraps: names and open bit stay as they were.
  if (table) table->AddRef();
  ReleaseWrappedTable();
  wrapped_ = table;
  if (!table) return;
  SetCatalog(table->GetCatalog());
  SetSchema(table->GetSchema());
  SetName(table->GetName());
  SetOpenBit(true);
  SetNew(false);
  ShareWrappedTable();
}

void KyrView::ShareWrappedTable() {
  SetColumns(wrapped_->GetColumns());
  SetStoredColumns(wrapped_->GetStoredColumns());
  // The mask clears bits 0x02 and 0x08: rights of 0x000F become 0x0005.
  SetPrivileges(TablePrivileges::FromBits(wrapped_->GetPrivileges().ToBits() & kViewPrivilegeMask));
}

bool KyrView::Update() { return Answer(false); }

bool KyrView::Update(const String& statement, bool) {
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen() || !IsNew()) {
    Status().SetSequenceError();
    return Answer(false);
  }
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return Answer(false);
  }
  if (!connection->ExecuteSQL("CREATE VIEW " + QualifiedViewName() + " AS " + statement))
    Status() = connection->Status();
  if (!Status().IsSuccess()) return Answer(false);
  // We made the view, and one that its document cannot hold or that cannot be read is of no
  // use: take it back.
  if (!AddToDocument()) {
    // `DropImpl` reports into this same status, so the first failure is saved and put back; the
    // caller learns why the view was refused, not how the clean-up went.
    const KyrStatus failure = Status();
    DropImpl();
    Status() = failure;
    return Answer(false);
  }
  SetNew(false);
  if (!WrapDriverTable()) {
    const KyrStatus failure = Status();
    DropImpl();
    RemoveFromDocument();
    Status() = failure;
    SetOpenBit(false);
    return Answer(false);
  }
  // The name is announced only now, when the view has proved readable.
  connection->AddTableName(GetFullName(), false);
  return Answer(DoRefresh());
}

bool KyrView::UpdateStorage() {
  if (!StartConnectedOperation(*this)) return Answer(false);
  if (!AddToDocument()) return Answer(false);
  SetNew(false);
  // The view was there before us: whatever fails here, it stays in the data source.
  if (WrapDriverTable()) return Answer(true);
  const KyrStatus failure = Status();
  RemoveFromDocument();
  Status() = failure;
  return Answer(false);
}

// Needs a connection, which both callers have checked. The reference taken before `Open` becomes
// the one `wrapped_` owns on success, hence no second `AddRef`; on failure it is given back here.
bool KyrView::WrapDriverTable() {
  KyrConnection* connection = GetConnection();
  KyrTable* table = connection->CreateTableImpl();
  if (!table) {
    if (connection->Status().IsError()) Status() = connection->Status();
    Succeeded(false);
    return false;
  }
  table->AddRef();
  const bool opened = table->Open(GetFullName());
  if (opened) {
    // The former table is let go only after the new one has opened, so a failed attempt leaves the
    // existing wrapping intact.
    ReleaseWrappedTable();
    wrapped_ = table;
    ShareWrappedTable();
    return true;
  }
  Status() = table->Status();
  table->RemoveFromParent();
  table->ReleaseRef();
  return false;
}

bool KyrView::DoRefresh() {
  if (IsOpenBitSet()) {
    if (wrapped_) ShareWrappedTable();
    return true;
  }
  if (wrapped_) {
    // The status has to be copied before the release, which may destroy the table.
    Status() = wrapped_->Status();
    ReleaseWrappedTable();
  }
  // The view is gone from its source; a reason found on the way stays.
  if (Status().IsSuccess())
    Status().SetError(static_cast<std::uint32_t>(KyrPlatformError::NotFound), DBObject::View,
                      GetName());
  return false;
}

bool KyrView::AlterImpl() {
  Status().SetSequenceError();
  return false;
}

bool KyrView::RenameImpl(const String&) {
  Status().SetSequenceError();
  return false;
}

bool KyrView::OpenImpl() {
  Status().SetSequenceError();
  return false;
}

KyrIndex* KyrView::CreateIndexImpl() {
  Status().SetSequenceError();
  return nullptr;
}

void KyrView::CloseImpl() { ReleaseWrappedTable(); }

// An empty or unused part drops out together with its separator: schema S and name V give quoted
// S, a dot, quoted V, or quoted V alone where table definitions take no schema.
String KyrView::QualifiedViewName() {
  KyrConnection* connection = GetConnection();
  const XDatabaseDescriptorRef metaData = connection->GetMetaData();
  String name;
  if (!GetCatalog().empty() &&
      meta::Uses(metaData, MetaInfo::CatalogUsage, NameUsage::TableDefinitions))
    name.append(connection->IdentifierQuotation(GetCatalog()))
        .push_back(connection->GetCatalogSeparator());
  if (!GetSchema().empty() &&
      meta::Uses(metaData, MetaInfo::SchemaUsage, NameUsage::TableDefinitions))
    name.append(connection->IdentifierQuotation(GetSchema())).push_back('.');
  return name + connection->IdentifierQuotation(GetName());
}

// Also serves `Update` as the way to take back a view it has just created.
bool KyrView::DropImpl() {
  KyrConnection* connection = StartConnectedOperation(*this);
  if (!connection) return false;
  if (!connection->ExecuteSQL("DROP VIEW " + QualifiedViewName())) Status() = connection->Status();
  return Status().IsSuccess();
}

}  // namespace kyr
