#pragma once

#include "kyr/file/file_connection.h"

namespace kyr {

/// The connection of the delimited-text driver (`TYP` "TXT"): every file with the table
/// extension ("txt" unless `EXT` says otherwise) is a read-only table, a line a row.
///
/// Options: `HDR` (the first non-empty line names the columns), `DEL` (field delimiter, ';'),
/// `STR` (string delimiter, '"'), `DECDEL` (decimal delimiter, none), `THODEL` (thousands
/// delimiter, none), `CHARSET` (of the files; UTF-8 by default). A delimiter is given as a
/// character, or as its decimal code when the value begins with a digit (9 is the tab). `FIX`
/// is accepted and changes nothing. docs/drivers/text.md describes the files.
class KyrFLATConnection : public KyrFILEConnection {
 public:
  KyrFLATConnection(KyrEnvironment* environment, const String& connect);
  ~KyrFLATConnection() override;

  bool HasHeader() const { return header_; }
  bool IsFixedFormat() const { return fixed_; }
  char GetFieldDelimiter() const { return fieldDelimiter_; }
  char GetStringDelimiter() const { return stringDelimiter_; }
  /// 0 for none.
  char GetDecimalDelimiter() const { return decimalDelimiter_; }
  /// 0 for none.
  char GetThousandsDelimiter() const { return thousandsDelimiter_; }

 protected:
  /// A new, unopened text table.
  KyrTable* CreateTableImpl() override;
  void FillTypeList(KyrTypeInfoList& types) override;
  /// Never writable.
  bool IsCapableImpl(KyrCapability capability) const override;

 private:
  char Delimiter(const char* option, char absent) const;

  bool fixed_ = false;
  bool header_ = false;
  char fieldDelimiter_ = ';';
  char stringDelimiter_ = '"';
  char decimalDelimiter_ = 0;
  char thousandsDelimiter_ = 0;
};

}  // namespace kyr
