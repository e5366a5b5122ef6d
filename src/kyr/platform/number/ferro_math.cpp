/*
 * Turns doubles into text and text into doubles with `std::to_chars` and `std::from_chars`, so the
 * C locale plays no part. Both directions go through a plain form with '.' and a lower-case 'e':
 * writing produces it first and puts in the caller's separator last, while reading rebuilds it
 * from the caller's text before converting. No state is kept between calls, and problems in a text
 * are reported through the status.
 */
#include "kyr/platform/number/ferro_math.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kyr {
namespace {

constexpr int kMaxDecimals = 1000;
// A sign, 309 integer digits, the point, the decimals and an exponent fit with room to spare.
constexpr std::size_t kMaxTextLength = 16 + 309 + kMaxDecimals;
constexpr std::int64_t kExponentCap = 999999;  // far beyond it every double is infinite or zero

std::chars_format CharsFormat(DoubleFormat format) {
  switch (format) {
    case DoubleFormat::Fixed:
      return std::chars_format::fixed;
    case DoubleFormat::Exponent:
      return std::chars_format::scientific;
    case DoubleFormat::General:
      break;
  }
  return std::chars_format::general;
}

// Expects '.' and a lower-case 'e', so it must run before either is replaced. Only zeros between
// the point and the exponent go: "1.500e+03" becomes "1.5e+03", "2.00" becomes "2", and "100" has
// no point and stays whole.
void EraseTrailingZeros(String& text) {
  const std::size_t point = text.find('.');
  if (point == String::npos) return;
  const std::size_t end = std::min(text.find('e'), text.size());
  std::size_t last = end;
  while (last > point + 1 && text[last - 1] == '0') --last;
  if (last == point + 1) last = point;
  text.erase(last, end - last);
}

// Setting bit 0x20 lowers an ASCII capital, so `word` has to be given in lower-case letters. Only
// the start of `text` is compared.
bool EqualsWordIgnoringCase(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && std::equal(word.begin(), word.end(), text.begin(),
                                                  [](char w, char t) { return w == (t | 0x20); });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads inf, infinity or nan after the sign; answers how many characters it took.
std::size_t ReadSpecial(std::string_view text, bool negative, double& value) {
  if (EqualsWordIgnoringCase(text, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return 3;
  }
  if (!EqualsWordIgnoringCase(text, "inf")) return 0;
  value =
      negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // "infinity" also begins with "inf", so the longer word is tested to take all 8 characters; of
  // "infinit" only 3 are taken and the rest counts as trailing text.
  return EqualsWordIgnoringCase(text, "infinity") ? 8 : 3;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

String FerroMath::DoubleToString(double value, DoubleFormat format, int decimals, char decimalSep,
                                 bool eraseTrailingZeros) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  String text(kMaxTextLength, '\0');
  const std::chars_format chars = CharsFormat(format);
  const std::to_chars_result written =
      decimals < 0 ? std::to_chars(text.data(), text.data() + text.size(), value, chars)
                   : std::to_chars(text.data(), text.data() + text.size(), value, chars,
                                   std::min(decimals, kMaxDecimals));
  text.resize(static_cast<std::size_t>(written.ptr - text.data()));

  if (eraseTrailingZeros) EraseTrailingZeros(text);
  if (const std::size_t e = text.find('e'); e != String::npos) text[e] = 'E';
  if (const std::size_t point = text.find('.'); point != String::npos) text[point] = decimalSep;
  return text;
}

double FerroMath::StringToDouble(std::string_view text, char thousandSep, char decimalSep,
                                 ParseStatus* status) {
  ParseStatus found = ParseStatus::Ok;
  double value = 0.0;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;

  // The number is copied into the one form that from_chars reads: sign, digits, '.', exponent.
  String plain;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) plain += '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;

  std::size_t digits = 0;
  std::int64_t magnitude = 0;  // the decimal exponent of the leading nonzero digit, roughly
  bool seenNonzero = false;
  if (const std::size_t special = ReadSpecial(text.substr(i), negative, value)) {
    i += special;
    // Stands for "a number was found", so that the check at the end does not answer NotANumber;
    // `plain` is not converted on this path.
    digits = 1;
  } else {
    bool inFraction = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (IsDigit(c)) {
        plain += c;
        ++digits;
        // The flag is set before the counts, so the first nonzero digit counts in the integer part
        // but not in the fraction: "123" gives 3 and "0.001" gives -2.
        if (c != '0') seenNonzero = true;
        if (!inFraction && seenNonzero) ++magnitude;
        if (inFraction && !seenNonzero) --magnitude;
      } else if (c == decimalSep && !inFraction) {
        plain += '.';
        inFraction = true;
      } else if (c == thousandSep && thousandSep != 0 && !inFraction && digits > 0 &&
                 i + 1 < text.size() && IsDigit(text[i + 1])) {
        continue;
      } else {
        break;
      }
    }
    if (digits > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      std::size_t j = i + 1;
      const bool negativeExponent = j < text.size() && text[j] == '-';
      if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
      const std::size_t exponentStart = j;
      std::int64_t exponent = 0;
      for (; j < text.size() && IsDigit(text[j]); ++j)
        exponent = std::min(exponent * 10 + (text[j] - '0'), kExponentCap);
      // The exponent is taken only when a digit follows; otherwise `i` stays on the 'e', so "5e+"
      // gives 5 with trailing text.
      if (j > exponentStart) {
        plain += 'e';
        plain += negativeExponent ? '-' : '+';
        plain += std::to_string(exponent);
        magnitude += negativeExponent ? -exponent : exponent;
        i = j;
      }
    }
    if (digits > 0) {
      const std::from_chars_result read =
          std::from_chars(plain.data(), plain.data() + plain.size(), value);
      if (read.ec == std::errc::result_out_of_range) {
        found = ParseStatus::OutOfRange;
        // `from_chars` leaves `value` alone when out of range and does not tell which way, so the
        // estimate decides: "1e400" gives 401 and an infinity, "1e-400" gives -399 and a zero.
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) value = -value;
      }
    }
  }

  while (i < text.size() && IsBlank(text[i])) ++i;
  if (digits == 0)
    found = ParseStatus::NotANumber;
  else if (i < text.size() && found == ParseStatus::Ok)
    found = ParseStatus::TrailingText;
  if (status) *status = found;
  return value;
}

}  // namespace kyr
