// Any option string: parsed, read by every accessor, composed and parsed again; then, with the
// type and folder fixed after it, used as the connect string of a dBase and of a text
// connection, whose table is read. Reading must leave the files as they were.

#include "fuzz.h"
#include "kyr/engine/command_parser.h"
#include "kyr/engine/environment.h"
#include "shop.h"

namespace {

using namespace kyr;

void Parse(const String& text) {
  const CommandParser parser(text);
  for (std::uint32_t i = 0; i < parser.OptionCount(); ++i) {
    const String& name = parser.OptionName(i);
    if (!parser.Exists(name)) fuzz::Fault("a listed option that does not exist", name);
    (void)parser.HasValue(name);
    (void)parser.OptionString(i);
    (void)parser.OptionInt(i);
    (void)parser.OptionUInt(i);
    (void)parser.OptionBool(i);
  }
  String composed;
  parser.Compose(composed, KyrConnection::pReservedOptions);
  CommandParser again;
  again.Clear();
  again.Parse(composed);
  CommandParser copy(parser);
  copy = again;
}

void Read(KyrConnection& connection) {
  QwRef<KyrCursor> cursor(connection.CreateCursor(1, 0));
  if (!cursor) fuzz::Fault("no cursor", connection.Status().GetMessage());
  if (cursor->Open("SELECT * FROM fz", false, KyrCursor::kKeep, KyrCursor::kKeep))
    fuzz::ReadForward(*cursor, 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KyrEnvironmentRef environment;
  static const fuzz::Folder folder;
  static const auto files = [] {
    if (!fuzz::WriteShop(*environment, folder.Path(), true)) fuzz::Fault("cannot write the table");
    folder.Put("fz.txt", "NAME;N\npear;1\n\"fig\";2.5\n");
    return folder.Snapshot();
  }();
  const String text(reinterpret_cast<const char*>(data), size);
  Parse(text);

  // Options that come later replace earlier ones of the same name, unless an open quote takes
  // them in: then the string would reach another driver, and is not tried.
  for (const char* type : {"DBF", "TXT"}) {
    const String connect = text + ";TYP=" + type + ";DSN=" + folder.Path();
    const CommandParser options(connect);
    if (options.OptionString("TYP") != type || options.OptionString("DSN") != folder.Path())
      continue;
    KyrConnection* connection = environment->OpenConnection(connect);
    if (!connection) {
      fuzz::CheckFailure(environment->Status(), "", "connect");
      continue;
    }
    Read(*connection);
    connection->RemoveFromParent();
  }
  fuzz::CheckUnchanged(folder, files, "reading");
  return 0;
}
