/*
 * Splits a line of delimited text into fields and notes which of them began with a string
 * delimiter. Split copies the texts into a list, SplitInPlace rewrites the line and gives out
 * views of it, and the token methods pick their answer from a full Split. Both splitters keep the
 * same rules, so a change to one belongs in the other: an empty line has no fields, and a string
 * delimiter opens a string only at the start of a field.
 */
#include "kyr/file/flat/flat_string.h"

#include <algorithm>
#include <cstring>

namespace kyr {

std::vector<KyrFLATString::Field> KyrFLATString::Split(std::string_view line, char fieldDelimiter,
                                                       char stringDelimiter) {
  std::vector<Field> fields;
  Split(line, fieldDelimiter, stringDelimiter, fields);
  return fields;
}

// With ; and " as delimiters, the line a;"b""c"d; gives three fields: a, then b"cd marked as
// quoted, then an empty one. The doubled delimiter stands for one character, and text after the
// closing delimiter still joins the field.
void KyrFLATString::Split(std::string_view line, char fieldDelimiter, char stringDelimiter,
                          std::vector<Field>& fields) {
  std::size_t count = 0;
  // The next field, in a place of the list that may hold an earlier line's.
  const auto next = [&fields, &count]() -> Field& {
    if (count == fields.size()) fields.emplace_back();
    Field& field = fields[count++];
    field.text.clear();
    field.quoted = false;
    return field;
  };
  if (line.empty()) {
    fields.clear();
    return;
  }
  Field* field = &next();
  bool atStart = true;
  bool inString = false;
  // Runs of ordinary characters are copied at once, not one by one.
  for (std::size_t i = 0; i < line.size();) {
    if (inString) {
      // A string without a closing delimiter runs to the end of the line, field delimiters
      // included; min turns the "not found" value into the line's length.
      const std::size_t close = std::min(line.find(stringDelimiter, i), line.size());
      field->text.append(line.substr(i, close - i));
      if (close == line.size()) break;
      if (close + 1 < line.size() && line[close + 1] == stringDelimiter) {
        field->text += stringDelimiter;
        i = close + 2;
      } else {
        inString = false;
        i = close + 1;
      }
      continue;
    }
    const char c = line[i];
    if (c == fieldDelimiter) {
      // Growing the list can move its elements, so the pointer has to be taken anew here.
      field = &next();
      atStart = true;
      ++i;
      continue;
    }
    if (atStart && c == stringDelimiter) {
      field->quoted = true;
      inString = true;
      atStart = false;
      ++i;
      continue;
    }
    // Fields are short: a plain search beats a library call for each.
    const std::size_t end = static_cast<std::size_t>(
        std::find(line.begin() + static_cast<std::ptrdiff_t>(i), line.end(), fieldDelimiter) -
        line.begin());
    field->text.append(line.substr(i, end - i));
    atStart = false;
    i = end;
  }
  // Cuts off places left by a longer line: three fields after a line of five leave a list of
  // three.
  fields.resize(count);
}

// The views point into `line`, so they hold only until it is changed or destroyed. The line itself
// no longer has its old text once a string delimiter was dropped.
void KyrFLATString::SplitInPlace(String& line, char fieldDelimiter, char stringDelimiter,
                                 std::vector<FieldView>& fields) {
  // The list keeps its places from line to line; only the count of them is set.
  std::size_t count = 0;
  const auto emit = [&fields, &count](std::string_view text, bool quoted) {
    if (count == fields.size()) fields.emplace_back();
    fields[count++] = {text, quoted};
  };
  if (line.empty()) {
    fields.clear();
    return;
  }
  char* const data = line.data();
  const std::size_t size = line.size();
  // Each field is written within its own bytes: `write` trails `i` only after a string
  // delimiter of the field was dropped.
  std::size_t start = 0, write = 0;
  bool quoted = false, atStart = true, inString = false;
  const auto keep = [&](std::size_t from, std::size_t count) {
    // Source and target can overlap, which memmove allows. For "ab";c the two bytes at 1 move to
    // 0, `write` becomes 2 and the first view covers bytes 0 to 2, the end not included.
    if (write != from) std::memmove(data + write, data + from, count);
    write += count;
  };
  const auto find = [&](std::size_t from, char wanted) {
    return static_cast<std::size_t>(std::find(data + from, data + size, wanted) - data);
  };
  for (std::size_t i = 0; i < size;) {
    if (inString) {
      const std::size_t close = find(i, stringDelimiter);
      keep(i, close - i);
      if (close == size) break;
      if (close + 1 < size && data[close + 1] == stringDelimiter) {
        // An opening delimiter was already dropped, so `write` is behind `close` and no unread
        // byte is lost.
        data[write++] = stringDelimiter;
        i = close + 2;
      } else {
        inString = false;
        i = close + 1;
      }
      continue;
    }
    const char c = data[i];
    if (c == fieldDelimiter) {
      emit(std::string_view(data + start, write - start), quoted);
      // Both restart just after the delimiter, so a shift in one field does not carry into the
      // next.
      start = write = ++i;
      quoted = false;
      atStart = true;
      continue;
    }
    if (atStart && c == stringDelimiter) {
      quoted = inString = true;
      atStart = false;
      ++i;
      continue;
    }
    const std::size_t end = find(i, fieldDelimiter);
    keep(i, end - i);
    atStart = false;
    i = end;
  }
  // The last field has no delimiter after it to trigger this in the loop. A line that ends with a
  // field delimiter gets an empty last field here.
  emit(std::string_view(data + start, write - start), quoted);
  fields.resize(count);
}

std::uint16_t KyrFLATString::GetTokenCount(std::string_view line, char fieldDelimiter,
                                           char stringDelimiter) {
  return static_cast<std::uint16_t>(Split(line, fieldDelimiter, stringDelimiter).size());
}

// Fields count from 0, and an `n` past the last one gives an empty string. The whole line is split
// on each call, so a caller that wants several fields does better with one Split.
String KyrFLATString::GetToken(std::string_view line, std::uint16_t n, char fieldDelimiter,
                               char stringDelimiter) {
  std::vector<Field> fields = Split(line, fieldDelimiter, stringDelimiter);
  return n < fields.size() ? std::move(fields[n].text) : String();
}

}  // namespace kyr
