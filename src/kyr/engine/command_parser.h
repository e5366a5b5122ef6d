#pragma once

#include <cstdint>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {

/// Splits and composes option strings such as connect strings: options separated by a
/// delimiter (';'), name and value by an assignment character ('='), where a quote character
/// ('"') keeps both from splitting. Names are compared without regard to case.
///
/// An option without value (no '=', or nothing after it) holds the value "-1", which the readers
/// give back as it stands and `Compose` writes as the bare name. A value keeps its quotes as
/// written; `OptionString` removes one enclosing pair. Of "K=v=w" only "v" is the value.
///
/// A parser accepts new option names only while it is open for additions: during its
/// constructor and after `Clear()`. Later `Parse` and `SetOption` calls change existing options
/// and record other names in `RejectedNames()`.
class CommandParser {
 public:
  /// The value that stands for "no value".
  static constexpr const char* kNoValue = "-1";

  explicit CommandParser(const String& text = {}, char delimiter = ';', char assignment = '=',
                         bool flag = true, char quote = '"');
  /// Copies the settings and all entries; the copy is not open for additions.
  CommandParser(const CommandParser& other);
  /// Appends the other parser's parameters and options to this one's; settings stay.
  CommandParser& operator=(const CommandParser& other);
  /// Same parameters, names and values, position by position, case-sensitively.
  bool operator==(const CommandParser& other) const;

  /// Adds or updates the options in the text; every token counts, empty ones too.
  void Parse(const String& text);
  /// Parses the words, each followed by a blank.
  void Parse(int count, char** words);
  /// Empties the parser and opens it for additions for good.
  void Clear();

  void AddParameter(const String& parameter) { parameters_.push_back(parameter); }
  /// Replaces the value of the option; adds it only while open for additions.
  void SetOption(const String& name, const String& value);
  bool Exists(const String& name) const;
  /// Whether the option exists and was given a value (its value is not the bare "-1").
  bool HasValue(const String& name) const;

  std::uint32_t OptionCount() const { return static_cast<std::uint32_t>(names_.size()); }
  /// The name at the position; empty when out of range.
  const String& OptionName(std::uint32_t position) const;
  /// The value with one pair of enclosing quotes removed; empty when there is no such option.
  String OptionString(const String& name) const;
  String OptionString(std::uint32_t position) const;
  std::int32_t OptionInt(const String& name) const;
  std::int32_t OptionInt(std::uint32_t position) const;
  std::uint32_t OptionUInt(const String& name) const;
  std::uint32_t OptionUInt(std::uint32_t position) const;
  /// False for an empty value, "FALSE" in any case and "0"; true otherwise.
  bool OptionBool(const String& name) const;
  bool OptionBool(std::uint32_t position) const;

  std::uint32_t ParameterCount() const { return static_cast<std::uint32_t>(parameters_.size()); }
  const String& ParameterString(std::uint32_t position) const;
  std::int32_t ParameterInt(std::uint32_t position) const;
  std::uint32_t ParameterUInt(std::uint32_t position) const;
  bool ParameterBool(std::uint32_t position) const;

  /// Appends the parameters, each followed by a blank, then each option not named in
  /// `excludedNames` (a delimiter-separated list) as delimiter, name and, unless it has no value,
  /// assignment and value as stored.
  void Compose(String& out, const String& excludedNames = {}) const;

  const String& RejectedNames() const { return rejectedNames_; }
  bool Flag() const { return flag_; }

  static const String aEmptyString;

 private:
  std::size_t Position(const String& name) const;
  String QuotedToken(const String& text, std::uint32_t n, char separator) const;

  char delimiter_;
  char assignment_;
  char quote_;
  bool flag_;
  bool openForAdditions_ = true;
  std::vector<String> parameters_;
  std::vector<String> names_;
  std::vector<String> values_;
  String rejectedNames_;
};

/// The number the text starts with, as the platform reads it: optional blanks and sign, then
/// decimal digits; 0 without digits. Out-of-range values wrap to 32 bits.
std::int32_t StringToLong(const String& text);
std::uint32_t StringToULong(const String& text);

}  // namespace kyr
