#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {

/// One line of a delimited text file, split into its fields.
///
/// A field starts at the beginning of the line and after every field delimiter outside a
/// string. A field whose first character is the string delimiter opens a string, in which the
/// field delimiter is an ordinary character and a doubled string delimiter stands for one; the
/// next single string delimiter closes it, and what follows up to the next field delimiter
/// still belongs to the field. A string delimiter elsewhere is an ordinary character. A quoted
/// field ends with its line. A delimiter of 0 matches only a zero byte.
class KyrFLATString {
 public:
  struct Field {
    /// The characters, without the enclosing string delimiters and with doubled ones undone.
    String text;
    /// The field began with the string delimiter.
    bool quoted = false;
  };

  /// The fields of a line; none for an empty line.
  static std::vector<Field> Split(std::string_view line, char fieldDelimiter, char stringDelimiter);
  /// The same into `fields`, whose texts keep their storage: splitting line after line into one
  /// list allocates only while fields grow.
  static void Split(std::string_view line, char fieldDelimiter, char stringDelimiter,
                    std::vector<Field>& fields);
  /// A field as `SplitInPlace` leaves it, within its line.
  struct FieldView {
    std::string_view text;
    bool quoted = false;
  };
  /// The same fields as `Split`, each left where it lies in `line`: the string delimiters of a
  /// quoted field are taken out within the field's own bytes, so the line changes. The views are
  /// valid until the line is changed again.
  static void SplitInPlace(String& line, char fieldDelimiter, char stringDelimiter,
                           std::vector<FieldView>& fields);
  /// The number of fields: 0 for an empty line, else one more than the field delimiters
  /// outside strings.
  static std::uint16_t GetTokenCount(std::string_view line, char fieldDelimiter,
                                     char stringDelimiter);
  /// The text of field `n` (from 0); empty when the line has fewer fields.
  static String GetToken(std::string_view line, std::uint16_t n, char fieldDelimiter,
                         char stringDelimiter);
};

}  // namespace kyr
