#include "kyr/cursor/cursor.h"

#include "kyr/engine/environment.h"

namespace kyr {

KYR_DEFINE_TYPE(KyrCursor)

KyrCursor::KyrCursor(KyrConnection* connection, KyrCursorType type, std::uint16_t options)
    : KyrObj(connection), type_(type) {
  SetOptions(CursorOptions::FromBits(options));
  if (connection) {
    resultColumns_ = connection->CreateColumns();
    parameterColumns_ = connection->CreateColumns();
  }
}

KyrCursor::~KyrCursor() = default;

KyrConnection* KyrCursor::GetConnection() const {
  KyrObj* parent = GetParent();
  return parent && parent->IsA(KyrConnection::StaticType()) ? static_cast<KyrConnection*>(parent)
                                                            : nullptr;
}

void KyrCursor::SetOptions(CursorOptions options) {
  if (options.Has(CursorOption::ReadOnly)) options.Clear(CursorOption::AppendOnly);
  options_ = options;
}

void KyrCursor::CallHook(const Link KyrEnvironment::*hook) {
  const KyrConnection* connection = GetConnection();
  if (const KyrEnvironment* environment = connection ? connection->GetEnvironment() : nullptr)
    (environment->*hook).Call(this);
}

String KyrCursor::TableStatement(const String& table) {
  String statement = "Select * FROM " + GetConnection()->QuoteTableName(table);
  if (options_.Has(CursorOption::AppendOnly)) statement += " WHERE 0 = 1 ";
  return statement;
}

bool KyrCursor::Prepare(const String& text, bool table) {
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  statement_ = table ? TableStatement(text) : text;
  return Prepare();
}

bool KyrCursor::Prepare() {
  if (CountsAsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  CallHook(&KyrEnvironment::beginHook);
  prepared_ = PrepareImpl();
  CallHook(&KyrEnvironment::endHook);
  return prepared_;
}

bool KyrCursor::Open(const String& text, bool table, KyrCursorType type, std::uint16_t options) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  if (CountsAsOpen() || prepared_) {
    Status().SetSequenceError();
    return false;
  }
  if (type != kKeep) type_ = type;
  if (options != kKeep) SetOptions(CursorOptions::FromBits(options));
  statement_ = table ? TableStatement(text) : text;
  if (!Status().IsSuccess()) return false;
  return Open(type_, options_.ToBits());
}

bool KyrCursor::Open(KyrCursorType type, std::uint16_t options) {
  KyrCursorType typePassed = kKeep;
  if (type != kKeep && type != type_) typePassed = type_ = type;
  std::uint16_t optionsPassed = kKeep;
  if (options != kKeep && options != options_.ToBits()) {
    optionsPassed = options;
    SetOptions(CursorOptions::FromBits(options));
  }
  return Open(true, typePassed, optionsPassed);
}

bool KyrCursor::Open(bool notify, KyrCursorType type, std::uint16_t options) {
  KyrConnection* connection = GetConnection();
  if (!connection) {
    Status().SetConnectionLost();
    return false;
  }
  if (!prepared_ && CountsAsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  Status().SetCode(KyrStatusCode::Success);
  if (notify) {
    CallHook(&KyrEnvironment::beginHook);
    CallHook(&KyrEnvironment::progressHook);
  }
  rowCount_ = 0;
  countFinal_ = false;
  if (!resultColumns_) resultColumns_ = connection->CreateColumns();
  const bool executed = OpenImpl(type, options);
  if (!executed && !prepared_) {
    CallHook(&KyrEnvironment::endHook);
    return false;
  }
  const KyrStatus afterExecution = Status();
  SetOpenBit(OnOpen());
  if (CountsAsOpen()) {
    const bool hasColumns = resultColumns_ && resultColumns_->Count() >= 2;
    const bool appendOnly = options_.Has(CursorOption::AppendOnly);
    KyrCursorMode mode = NoRow;
    if (!options_.Has(CursorOption::NoFirstMove)) {
      if (!hasColumns) {
        StandAtEnd();
      } else if (appendOnly) {
        MoveImpl(KyrCursorPosition::Next, 1, mode);
        StandAtEnd();
      } else {
        Move(KyrCursorPosition::Next, 1);
      }
    } else if (hasColumns && appendOnly) {
      MoveImpl(KyrCursorPosition::Next, 1, mode);
      position_ = -1;
      bof_ = true;
      eof_ = false;
      mode_ = NoRow;
      countFinal_ = true;
      rowCount_ = 0;
    }
  }
  if (!executed) {
    SetOpenBit(false);
    Status() = afterExecution;
  }
  CallHook(&KyrEnvironment::endHook);
  return executed;
}

void KyrCursor::StandAtEnd() {
  position_ = 0;
  bof_ = false;
  eof_ = true;
  mode_ = NoRow;
  countFinal_ = true;
}

bool KyrCursor::OnOpen() {
  if (Status().GetCode() == KyrStatusCode::Error || Status().GetCode() == KyrStatusCode::Cancelled)
    return false;
  if (!GetConnection()) {
    Status().SetConnectionLost();
    return false;
  }
  position_ = -1;
  bof_ = true;
  eof_ = false;
  mode_ = NoRow;
  SetOpenBit(true);
  Status().SetCode(KyrStatusCode::Success);
  return true;
}

bool KyrCursor::Move(KyrCursorPosition position, std::int32_t offset) {
  qev::OGuard guard(mutex_);
  Status().SetCode(KyrStatusCode::Success);
  if (!CountsAsOpen()) {
    Status().SetSequenceError();
    return false;
  }
  KyrCursorMode mode = NoRow;
  const bool moved = MoveImpl(position, offset, mode);
  if (moved && mode == OnRow) {
    position_ = position == KyrCursorPosition::Next && position_ >= -1 ? position_ + 1 : -2;
    bof_ = false;
    eof_ = false;
    mode_ = OnRow;
    if (!countFinal_ && position_ >= rowCount_) rowCount_ = position_ + 1;
    return true;
  }
  mode_ = NoRow;
  if (position == KyrCursorPosition::Next) {
    eof_ = true;
    countFinal_ = true;
  }
  return false;
}

void KyrCursor::SetRowCount(std::uint32_t count) {
  if (countFinal_ || CountsAsOpen()) return;
  rowCount_ = static_cast<std::int32_t>(count);
  countFinal_ = true;
  Status().SetRowCount(rowCount_);
}

void KyrCursor::Close() {
  qev::OGuard guard(mutex_);
  CloseImpl();
  KyrConnection* connection = GetConnection();
  if (connection && connection->CountsAsOpen()) {
    resultColumns_ = connection->CreateColumns();
    parameterColumns_ = connection->CreateColumns();
  } else {
    resultColumns_ = nullptr;
    parameterColumns_ = nullptr;
  }
  statement_.clear();
  rowCount_ = 0;
  position_ = -2;
  countFinal_ = false;
  SetOpenBit(false);
  prepared_ = false;
  bof_ = true;
  eof_ = true;
  mode_ = NoRow;
  Status().SetCode(KyrStatusCode::Success);
}

bool KyrCursor::Compare(const KyrObj& other) const {
  return other.IsA(KyrCursor::StaticType()) &&
         static_cast<const KyrCursor&>(other).statement_ == statement_;
}

}  // namespace kyr
