#pragma once

#include <cstdint>
#include <vector>

#include "kyr/file/file_table.h"
#include "kyr/file/flat/flat_string.h"
#include "kyr/platform/io/file_stream.h"

namespace kyr {

class KyrFLATConnection;
class QwNumberFormatter;

/// A table of the delimited-text driver: one text file, a line a row, read-only and read
/// forwards. A row's position is the byte offset of its line; a file whose rows lie beyond
/// 4 GiB cannot be read past that point ("42000").
///
/// The columns come from the file when the table opens: their names from the header line (with
/// `HDR`, a name met twice gets 1, 2, ... appended) or C1, C2, ...; their types from the fields
/// of one sample line (the first data line): digits make INTEGER, or with a decimal delimiter
/// DECIMAL(15,2) when one is met and DOUBLE when none is; what the number formatter reads as a
/// date, a time or both makes DATE, TIME or TIMESTAMP; anything else, a quoted field among
/// them, VARCHAR(255). Every number is delivered as a double. An empty field is NULL, and so is
/// a field that its column's type cannot read.
///
/// Line ends are LF, CR LF or CR; a last line without one is a row; an empty line is a row of
/// NULLs. Only NEXT, FIRST and BOOKMARK moves are possible; the others and every change give
/// "S1C00".
class KyrFLATTable : public KyrFILETable {
 public:
  explicit KyrFLATTable(KyrFLATConnection* connection);
  ~KyrFLATTable() override;

  bool SeekRow(KyrFileCursorPosition position, std::int64_t offset,
               KyrRowPosition& rowPosition) override;
  bool FetchRow(ODbRow& row, const KyrColumns& columns, bool withValues) override;
  bool DescribeColumns() override;
  /// Refuses writing (false, the status untouched); opens the file for reading.
  bool FileOpen(bool readOnly) override;
  void FileClose() override;
  bool IsFileOpen() const override { return stream_.IsOpen(); }

 protected:
  /// Opens for reading; select privilege, and drop unless the file is read-only.
  bool OpenImpl() override;
  /// Text tables are neither created nor altered: false, the status untouched.
  bool CreateImpl() override { return false; }
  bool AlterImpl() override { return false; }

 private:
  /// Buffer sizes: the larger one for files above `kSmallFile` bytes.
  static constexpr std::size_t kSmallFile = 100000;
  static constexpr std::size_t kSmallBuffer = 4096;
  static constexpr std::size_t kLargeBuffer = 16384;
  /// A number field up to this many bytes is read without an allocation.
  static constexpr std::size_t kNumberRoom = 64;

  const KyrFLATConnection& Layout() const;
  /// Reads the next line; false at the end of the file or on an error (13 then).
  bool ReadLine(String& line);
  /// Reads lines until one is not empty.
  bool ReadNonEmptyLine(String& line);
  /// Reads the line at the stream's position as the current row.
  bool ReadCurrentLine(KyrRowPosition& rowPosition);
  bool ReportStreamError();
  void GuessType(const KyrFLATString::Field& raw, KyrColumn& column) const;
  bool IsNumeric(const String& text, bool& decimal) const;
  void ReadValue(std::string_view field, const KyrColumn& column, const KyrFLATConnection& layout,
                 ODbVariant& value) const;

  QwFileStream stream_;
  String currentLine_;
  /// The fields of the current line, within it.
  std::vector<KyrFLATString::FieldView> fields_;
  QwNumberFormatter* formatter_ = nullptr;
};

}  // namespace kyr
