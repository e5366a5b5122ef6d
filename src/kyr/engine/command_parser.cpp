#include "kyr/engine/command_parser.h"

namespace kyr {

const String CommandParser::aEmptyString;

namespace {

bool IsFalse(const String& value) {
  return value.empty() || value == "0" || EqualsIgnoreCase(value, "FALSE");
}

}  // namespace

std::uint32_t StringToULong(const String& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  return negative ? 0u - value : value;
}

std::int32_t StringToLong(const String& text) {
  return static_cast<std::int32_t>(StringToULong(text));
}

CommandParser::CommandParser(const String& text, char delimiter, char assignment, bool flag,
                             char quote)
    : delimiter_(delimiter), assignment_(assignment), quote_(quote), flag_(flag) {
  Parse(text);
  openForAdditions_ = false;
}

CommandParser::CommandParser(const CommandParser& other)
    : delimiter_(other.delimiter_),
      assignment_(other.assignment_),
      quote_(other.quote_),
      flag_(other.flag_),
      openForAdditions_(false),
      parameters_(other.parameters_),
      names_(other.names_),
      values_(other.values_) {}

CommandParser& CommandParser::operator=(const CommandParser& other) {
  if (this == &other) {
    // Appending a parser to itself appends what it held before, so take that first.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const CommandParser before(other);
    return *this = before;
  }
  parameters_.insert(parameters_.end(), other.parameters_.begin(), other.parameters_.end());
  values_.insert(values_.end(), other.values_.begin(), other.values_.end());
  names_.insert(names_.end(), other.names_.begin(), other.names_.end());
  return *this;
}

bool CommandParser::operator==(const CommandParser& other) const {
  return parameters_ == other.parameters_ && names_ == other.names_ && values_ == other.values_;
}

String CommandParser::QuotedToken(const String& text, std::uint32_t n, char separator) const {
  const char quotes[] = {quote_, quote_, '\0'};
  return GetQuotedToken(text, n, quotes, separator);
}

void CommandParser::Parse(const String& text) {
  rejectedNames_.clear();
  const char quotes[] = {quote_, quote_, '\0'};
  const std::uint32_t count = GetQuotedTokenCount(text, quotes, delimiter_);
  for (std::uint32_t i = 0; i < count; ++i) {
    const String token = QuotedToken(text, i, delimiter_);
    const String name = QuotedToken(token, 0, assignment_);
    String value = QuotedToken(token, 1, assignment_);
    if (value.empty()) value = kNoValue;
    SetOption(name, value);
  }
}

void CommandParser::Parse(int count, char** words) {
  String text;
  for (int i = 0; i < count; ++i) text.append(words[i]).push_back(' ');
  Parse(text);
}

void CommandParser::Clear() {
  parameters_.clear();
  names_.clear();
  values_.clear();
  openForAdditions_ = true;
}

std::size_t CommandParser::Position(const String& name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (EqualsIgnoreCase(names_[i], name)) return i;
  return names_.size();
}

void CommandParser::SetOption(const String& name, const String& value) {
  const std::size_t position = Position(name);
  if (position < names_.size()) {
    values_[position] = value;
  } else if (openForAdditions_) {
    names_.push_back(name);
    values_.push_back(value);
  } else {
    rejectedNames_.append(name).push_back(' ');
  }
}

bool CommandParser::Exists(const String& name) const { return Position(name) < names_.size(); }

bool CommandParser::HasValue(const String& name) const {
  const std::size_t position = Position(name);
  return position < values_.size() && values_[position] != kNoValue;
}

const String& CommandParser::OptionName(std::uint32_t position) const {
  return position < names_.size() ? names_[position] : aEmptyString;
}

String CommandParser::OptionString(std::uint32_t position) const {
  if (position >= values_.size()) return {};
  String value = values_[position];
  if (!value.empty() && value.front() == quote_ && value.back() == quote_) {
    value.erase(0, 1);
    if (!value.empty()) value.pop_back();
  }
  return value;
}

String CommandParser::OptionString(const String& name) const {
  return OptionString(static_cast<std::uint32_t>(Position(name)));
}

std::int32_t CommandParser::OptionInt(const String& name) const {
  return StringToLong(OptionString(name));
}
std::int32_t CommandParser::OptionInt(std::uint32_t position) const {
  return StringToLong(OptionString(position));
}
std::uint32_t CommandParser::OptionUInt(const String& name) const {
  return StringToULong(OptionString(name));
}
std::uint32_t CommandParser::OptionUInt(std::uint32_t position) const {
  return StringToULong(OptionString(position));
}
bool CommandParser::OptionBool(const String& name) const { return !IsFalse(OptionString(name)); }
bool CommandParser::OptionBool(std::uint32_t position) const {
  return !IsFalse(OptionString(position));
}

const String& CommandParser::ParameterString(std::uint32_t position) const {
  return position < parameters_.size() ? parameters_[position] : aEmptyString;
}
std::int32_t CommandParser::ParameterInt(std::uint32_t position) const {
  return StringToLong(ParameterString(position));
}
std::uint32_t CommandParser::ParameterUInt(std::uint32_t position) const {
  return StringToULong(ParameterString(position));
}
bool CommandParser::ParameterBool(std::uint32_t position) const {
  return !IsFalse(ParameterString(position));
}

void CommandParser::Compose(String& out, const String& excludedNames) const {
  for (const String& parameter : parameters_) out.append(parameter).push_back(' ');
  const std::uint32_t excludedCount = GetTokenCount(excludedNames, delimiter_);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    bool excluded = false;
    for (std::uint32_t k = 0; k < excludedCount && !excluded; ++k)
      excluded = EqualsIgnoreCase(GetToken(excludedNames, k, delimiter_), names_[i]);
    if (excluded) continue;
    out.push_back(delimiter_);
    out.append(names_[i]);
    if (values_[i] != kNoValue) out.append(1, assignment_).append(values_[i]);
  }
}

}  // namespace kyr
