#pragma once

#include <cstdint>

#include "kyr/platform/text/string.h"

namespace kyr {

/// The engine's message texts by number. Texts may hold placeholders that the engine fills:
/// "%%d" an object's name, "%%t" its kind.
enum class KyrMessage : std::uint16_t {
  SuccessWithInfo = 10011,
  GeneralError = 10012,
  FunctionSequenceError = 10013,
  DriverNotCapable = 10014,
  NoData = 10015,
  InvalidStatement = 10016,
  StatementTooComplex = 10017,
  ObjectLocked = 10018,
  ObjectNotFound = 10019,
  AccessDenied = 10021,
  InvalidFileData = 10022,
  KindDatabase = 10028,
  KindTable = 10029,
  KindIndex = 10030,
  KindQuery = 10031,
  KindMemo = 10032,
  KindForm = 10035,
  KindReport = 10036,
  ObjectExists = 10037,
  ConnectionLost = 10045,
  KindView = 10046,
  KindRelation = 10047,
  KindDocumentObject = 10048,
  KindWorkspace = 10049,
  UnknownDriverType = 10091,
  KnownDriverTypes = 10092,
};

/// The text of a message, as `String`; empty for a number without text.
class KyrResId : public String {
 public:
  explicit KyrResId(KyrMessage id);
  explicit KyrResId(std::uint16_t id);
};

}  // namespace kyr
