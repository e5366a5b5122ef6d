#include "kyr/platform/addressbook/filter.h"

#include <cstdint>
#include <utility>

#include "kyr/platform/component/exception.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {

struct AddressBookFilter::Node {
  enum class Kind : std::uint8_t { All, And, Or, Not, Equal, LessEqual, GreaterEqual };

  Kind kind = Kind::All;
  std::vector<std::unique_ptr<Node>> children;
  wum::OUString property;
  /// The value's pieces between unescaped stars, folded; a lone star is one star and no
  /// pieces: {"", ""} with `stars` 1.
  std::vector<wum::OUString> pieces;
  std::uint32_t stars = 0;
};

namespace {

using Node = AddressBookFilter::Node;
using Kind = Node::Kind;

[[noreturn]] void Refuse(std::size_t at) {
  throw IllegalArgumentException(u"The address-book filter is malformed at position " +
                                     StringToOUString(std::to_string(at + 1), TextEncoding::System),
                                 {}, 0);
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

wum::OUString Fold(wum::OUString text) {
  for (char16_t& unit : text) unit = ToUpperUnit(unit);
  return text;
}

class Reader {
 public:
  explicit Reader(const wum::OUString& text) : text_(text) {}

  std::unique_ptr<Node> ReadAll() {
    std::unique_ptr<Node> node = ReadTerm();
    if (at_ != text_.size()) Refuse(at_);
    return node;
  }

 private:
  char16_t Peek() const { return at_ < text_.size() ? text_[at_] : u'\0'; }
  void Expect(char16_t c) {
    if (Peek() != c) Refuse(at_);
    ++at_;
  }

  std::unique_ptr<Node> ReadTerm() {
    Expect(u'(');
    auto node = std::make_unique<Node>();
    switch (Peek()) {
      case u'&':
      case u'|':
        node->kind = Peek() == u'&' ? Kind::And : Kind::Or;
        ++at_;
        while (Peek() == u'(') node->children.push_back(ReadTerm());
        break;
      case u'!':
        node->kind = Kind::Not;
        ++at_;
        node->children.push_back(ReadTerm());
        break;
      case u'(':
        node->kind = Kind::And;
        while (Peek() == u'(') node->children.push_back(ReadTerm());
        break;
      default:
        ReadComparison(*node);
    }
    Expect(u')');
    return node;
  }

  /// One character, a backslash and two hex digits read as the character of that code.
  char16_t ReadCharacter() {
    const char16_t c = text_[at_++];
    if (c != u'\\') return c;
    const int high = at_ < text_.size() ? HexDigit(text_[at_]) : -1;
    const int low = at_ + 1 < text_.size() ? HexDigit(text_[at_ + 1]) : -1;
    if (high < 0 || low < 0) Refuse(at_);
    at_ += 2;
    return static_cast<char16_t>(high * 16 + low);
  }

  void ReadComparison(Node& node) {
    while (at_ < text_.size() && text_[at_] != u'=' && text_[at_] != u'<' && text_[at_] != u'>' &&
           text_[at_] != u'(' && text_[at_] != u')' && text_[at_] != u'*')
      node.property += ReadCharacter();
    if (node.property.empty()) Refuse(at_);
    if (Peek() == u'=') {
      node.kind = Kind::Equal;
      ++at_;
    } else if (Peek() == u'<' || Peek() == u'>') {
      node.kind = Peek() == u'<' ? Kind::LessEqual : Kind::GreaterEqual;
      ++at_;
      Expect(u'=');
    } else {
      Refuse(at_);
    }
    wum::OUString piece;
    for (;;) {
      const char16_t c = Peek();
      if (c == u'\0' || c == u'(') Refuse(at_);
      if (c == u')') break;
      ++at_;
      if (c == u'*') {
        node.pieces.push_back(Fold(piece));
        piece.clear();
        ++node.stars;
      } else {
        --at_;
        piece += ReadCharacter();
      }
    }
    node.pieces.push_back(Fold(piece));
  }

  const wum::OUString& text_;
  std::size_t at_ = 0;
};

/// Whether `text` is the pieces with any runs between them.
bool Glob(const std::vector<wum::OUString>& pieces, const wum::OUString& text) {
  if (pieces.size() == 1) return text == pieces[0];
  if (!text.starts_with(pieces.front())) return false;
  std::size_t at = pieces.front().size();
  const std::size_t end = text.size() - std::min(text.size(), pieces.back().size());
  if (end < at || !text.ends_with(pieces.back())) return false;
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t found = text.find(pieces[i], at);
    if (found == wum::OUString::npos || found + pieces[i].size() > end) return false;
    at = found + pieces[i].size();
  }
  return true;
}

bool IsLoneStar(const Node& node) {
  return node.stars == 1 && node.pieces.size() == 2 && node.pieces[0].empty() &&
         node.pieces[1].empty();
}

/// The value as a plain text, stars as written, for the ordering comparisons.
wum::OUString Literal(const Node& node) {
  wum::OUString text;
  for (std::size_t i = 0; i < node.pieces.size(); ++i) {
    if (i > 0) text += u'*';
    text += node.pieces[i];
  }
  return text;
}

bool ValueMatches(const Node& node, const wum::OUString& value) {
  switch (node.kind) {
    case Kind::Equal:
      return Glob(node.pieces, value);
    case Kind::LessEqual:
      return IsLoneStar(node) || value <= Literal(node);
    case Kind::GreaterEqual:
      return !IsLoneStar(node) && value >= Literal(node);
    default:
      return false;
  }
}

bool Evaluate(const Node& node, const std::vector<AddressBookPropertyValues>& record) {
  switch (node.kind) {
    case Kind::All:
      return true;
    case Kind::And:
      for (const auto& child : node.children)
        if (!Evaluate(*child, record)) return false;
      return true;
    case Kind::Or:
      for (const auto& child : node.children)
        if (Evaluate(*child, record)) return true;
      return false;
    case Kind::Not:
      return !Evaluate(*node.children.front(), record);
    default:
      break;
  }
  for (const AddressBookPropertyValues& property : record) {
    if (property.name != node.property) continue;
    for (const AddressBookParameteredValue& value : property.values.values()) {
      const wum::OUString text = AddressBookFilter::Folded(value.value);
      if (!text.empty() && ValueMatches(node, text)) return true;
    }
  }
  return false;
}

}  // namespace

AddressBookFilter::AddressBookFilter(const wum::OUString& text) {
  root_ = text.empty() ? std::make_unique<Node>() : Reader(text).ReadAll();
}

AddressBookFilter::AddressBookFilter(AddressBookFilter&&) noexcept = default;
AddressBookFilter& AddressBookFilter::operator=(AddressBookFilter&&) noexcept = default;
AddressBookFilter::~AddressBookFilter() = default;

bool AddressBookFilter::Matches(const std::vector<AddressBookPropertyValues>& record) const {
  return Evaluate(*root_, record);
}

wum::OUString AddressBookFilter::Folded(const XaqAny& value) {
  return value.getTypeClass() == TypeClass::String ? Fold(value.getString()) : wum::OUString();
}

}  // namespace kyr
