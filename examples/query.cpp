// Runs SQL statements, one a line from standard input, on the data source of a connect string:
//   query "TYP=TXT;DSN=/data/csv;HDR=1" < statements.sql
// A result is printed as its column names, then a line a row, tab between fields; every
// statement ends with an empty line. NULL prints as \N; in texts a tab, line break, carriage
// return and backslash print as \t, \n, \r and \\; a value of bytes (a binary memo) prints as
// \x and two hexadecimal digits a byte. Failures go to standard error; the exit code is then 1.
#include <charconv>
#include <iostream>
#include <string>

#include <kyr/kyr.h>

namespace {

using namespace kyr;

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Hexadecimal(const ByteSequence& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + 2 * std::size_t{bytes.getLen()});
  for (std::uint32_t i = 0; i < bytes.getLen(); ++i) {
    const std::uint8_t byte = bytes.getConstArray()[i];
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

/// The value as its column's type shows it; throws when it does not convert to that type.
std::string Typed(const ODbVariant& value, KyrDatabaseType type) {
  switch (type) {
    case KyrDatabaseType::Date:
      return KyrTools::ToDateString(KyrTools::ToDate(value.toDouble()));
    case KyrDatabaseType::Time:
      return KyrTools::ToTimeString(KyrTools::ToTime(value.toDouble()));
    case KyrDatabaseType::Timestamp:
      return KyrTools::ToDateTimeString(KyrTools::ToDateTime(value.toDouble()));
    case KyrDatabaseType::Bit:
      return value.toBOOL() ? "1" : "0";
    default:
      break;
  }
  const TypeClass kind = value.getValue().getTypeClass();
  if (kind == TypeClass::Double || kind == TypeClass::Float) {
    char buffer[400];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value.toDouble(), std::chars_format::fixed)
            .ptr;
    return std::string(buffer, end);
  }
  return Escaped(OUStringToString(value.toString(), TextEncoding::System));
}

std::string Field(const ODbVariant& value, KyrDatabaseType type) {
  if (value.isNull()) return "\\N";
  if (value.getValue().getTypeClass() == TypeClass::Sequence) return Hexadecimal(value.toBytes());
  try {
    return Typed(value, type);
  } catch (const std::exception&) {
  }
  // A value of another kind than its column's shows what it holds.
  try {
    return Escaped(OUStringToString(value.toString(), TextEncoding::System));
  } catch (const std::exception&) {
    return Hexadecimal(value.toBytes());
  }
}

/// A failure as "SQLSTATE message (on context)"; the context names the object when there is one.
void Report(const KyrStatus& status) {
  std::cerr << status.GetSQLState() << ' ' << status.GetMessage();
  if (!status.GetContext().empty()) std::cerr << " (on " << status.GetContext() << ')';
  std::cerr << '\n';
}

/// Runs one statement; false when it failed.
bool Run(KyrConnection& connection, const std::string& sql) {
  KyrCursor* cursor = connection.CreateCursor(1, 0);
  if (!cursor) return false;
  cursor->AddRef();
  const bool opened = cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep);
  const KyrColumns* columns = cursor->GetResultColumns();
  if (opened && columns && columns->Count() > 1) {
    for (std::uint16_t i = 1; i < columns->Count(); ++i)
      std::cout << (i > 1 ? "\t" : "") << Escaped(columns->at(i)->name);
    std::cout << '\n';
    // A move that fails stops the rows as the end does; the status then tells which it was.
    for (bool onRow = !cursor->IsEOF() && cursor->Status().IsSuccess(); onRow;
         onRow = cursor->Move(KyrCursorPosition::Next, 1)) {
      const ODbRow& row = *cursor->GetCurrentRow();
      for (std::uint16_t i = 1; i < columns->Count(); ++i)
        std::cout << (i > 1 ? "\t" : "") << Field(*row[i], columns->at(i)->type);
      std::cout << '\n';
    }
  }
  const KyrStatus& status = cursor->Status();
  const bool failed = !opened || status.GetCode() == KyrStatusCode::Error ||
                      status.GetCode() == KyrStatusCode::Cancelled;
  if (failed) Report(status);
  std::cout << '\n';
  cursor->ReleaseRef();
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: query \"CONNECT STRING\" < statements\n";
    return 2;
  }
  const KyrEnvironmentRef environment;
  KyrConnection* connection = environment->OpenConnection(argv[1]);
  if (!connection) {
    Report(environment->Status());
    return 1;
  }
  int exitCode = 0;
  for (std::string line; std::getline(std::cin, line);)
    if (!line.empty() && !Run(*connection, line)) exitCode = 1;
  connection->Close();
  return exitCode;
}
