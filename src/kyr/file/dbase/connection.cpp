#include "kyr/file/dbase/connection.h"

#include "kyr/engine/environment.h"
#include "kyr/engine/messages.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/type_info.h"
#include "kyr/file/dbase/metadata.h"
#include "kyr/file/dbase/table.h"
#include "kyr/platform/thread/ref_counted.h"

namespace kyr {
namespace {

struct TypeRow {
  const char* name;
  KyrDatabaseType type;
  std::uint32_t precision;
  std::uint8_t maximumScale;
  std::int32_t searchability;
};

constexpr TypeRow kTypes[] = {
    {"CHAR", KyrDatabaseType::Char, 254, 0, kSearchAll},
    {"VARCHAR", KyrDatabaseType::VarChar, 254, 0, kSearchAll},
    {"LONGVARCHAR", KyrDatabaseType::LongVarChar, 65535, 0, kSearchLikeOnly},
    {"BOOL", KyrDatabaseType::Bit, 1, 0, kSearchAll},
    {"DATE", KyrDatabaseType::Date, 10, 0, kSearchAll},
    {"DECIMAL", KyrDatabaseType::Decimal, 20, 15, kSearchAll},
    {"NUMERIC", KyrDatabaseType::Numeric, 20, 20, kSearchAll},
};

constexpr KyrCapability kCapable[] = {
    static_cast<KyrCapability>(0),  KyrCapability::AlterTable,      KyrCapability::IndexStatistics,
    KyrCapability::Writable,        static_cast<KyrCapability>(6),  KyrCapability::ReadUncommitted,
    static_cast<KyrCapability>(15), static_cast<KyrCapability>(22), static_cast<KyrCapability>(25),
    static_cast<KyrCapability>(26),
};

}  // namespace

KyrDBFConnection::KyrDBFConnection(KyrEnvironment* environment, const String& connect)
    : KyrFILEConnection(environment, connect, "dbf") {}

bool KyrDBFConnection::OpenImpl() {
  // dBase files of this driver's kind are written in the DOS code page unless told otherwise.
  if (!GetOptions().Exists("CHARSET")) SetCharacterSet("IBMPC_437");
  if (!KyrFILEConnection::OpenImpl()) return false;
  if (GetOptions().OptionBool("COMPRESS")) {
    SetOpenBit(true);
    Compress();
    SetOpenBit(false);
  }
  return true;
}

KyrTable* KyrDBFConnection::CreateTableImpl() { return new KyrDBFTable(this); }

void KyrDBFConnection::FillTypeList(KyrTypeInfoList& types) {
  for (const TypeRow& row : kTypes) {
    auto info = std::make_unique<KyrTypeInfo>();
    info->flags = TypeInfoFlags{TypeInfoFlag::Nullable};
    info->typeName = row.name;
    info->type = row.type;
    info->precision = row.precision;
    info->maximumScale = row.maximumScale;
    info->searchability = row.searchability;
    types.push_back(std::move(info));
  }
}

bool KyrDBFConnection::IsCapableImpl(KyrCapability capability) const {
  if (capability == KyrCapability::BulkInsert) return false;
  for (KyrCapability capable : kCapable)
    if (capable == capability) return true;
  return KyrConnection::IsCapableImpl(capability);
}

XDatabaseDescriptor* KyrDBFConnection::GetMetaDataImpl() { return new KyrDBFMetaData(this); }

bool KyrDBFConnection::DoCmdImpl(std::uint16_t command, const String&) {
  if (command != kCompressCommand) return KyrConnection::DoCmdImpl(command, {});
  Status().SetCode(KyrStatusCode::Success);
  Compress();
  return Status().IsSuccess();
}

void KyrDBFConnection::Compress() {
  KyrEnvironment* environment = GetEnvironment();
  if (environment) environment->beginHook.Call(this);
  String failed;
  String unopened;
  // The tables as listed once: packing makes and removes files of its own meanwhile.
  const std::uint16_t count = GetTableCount();
  if (!Status().IsSuccess()) {
    if (environment) environment->endHook.Call(this);
    return;
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    const String name = GetTableName(i);
    QwRef<KyrTable> table(OpenTable(name));
    auto* dbase = table ? dynamic_cast<KyrDBFTable*>(table.get()) : nullptr;
    if (dbase && dbase->Compress()) continue;
    String& list = dbase && dbase->IsPackedButClosed() ? unopened : failed;
    if (!list.empty()) list += ";";
    list += name;
  }
  String message;
  for (const auto& [list, id] : {std::pair{&failed, KyrMessage::TablesNotPacked},
                                 std::pair{&unopened, KyrMessage::TablesNotReopened}}) {
    if (list->empty()) continue;
    String text = KyrResId(id);
    SearchAndReplace(text, "#", *list);
    message += (message.empty() ? "" : " ") + text;
  }
  if (!message.empty())
    Status().Set(KyrStatusCode::SuccessWithInfo, sqlstate::kWarning, message, 0, {});
  if (environment) environment->endHook.Call(this);
}

}  // namespace kyr
