/*
 * Turns the WHERE and ORDER BY parts of a parsed statement into the search filter and sort entries
 * of the address-book service. ConditionFilter walks the condition and TermFilter translates
 * single predicates, with PropertyOf leading from a column to its property. An empty string means
 * "no filter for this part" throughout, and a part is dropped rather than risk losing a matching
 * row, since the cursor checks rows again locally. Predicates that the filter settles alone are
 * collected in `decided`, and CreateNewTree later replaces them by TRUE. PropertyOf reads the
 * result columns, which must be described first.
 */
#include <algorithm>
#include <vector>

#include "kyr/drivers/addressbook/cursor.h"
#include "kyr/engine/columns.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/text/encoding.h"

namespace kyr {
namespace {

using Node = KyrSqlParseNode;
using NodeType = Node::NodeType;
using Rule = Node::Rule;
using Keyword = Node::Keyword;

/// The mark of a name that stands for a property of the address book rather than a column:
/// the filter alone decides a predicate on it.
constexpr char16_t kFieldMark[] = u"addressBookField";
constexpr char16_t kHexDigits[] = u"0123456789abcdef";

wum::OUString Unicode(const String& text) { return StringToOUString(text, TextEncoding::System); }

bool IsKeyword(const Node* node, Keyword keyword) {
  return node && node->IsToken() && node->Id() == static_cast<std::uint16_t>(keyword);
}

/// The name token of a column reference, whatever its qualifiers and quotes.
const Node* ColumnNameOf(const Node& column) {
  if (!column.IsRule(Rule::Column) || column.ChildCount() == 0) return nullptr;
  return column.Child(column.ChildCount() - 1);
}

bool IsMarked(const wum::OUString& name) { return name.find(kFieldMark) != wum::OUString::npos; }

/// The characters of `text` that would change the filter written as a backslash and two hex
/// digits; `special` lists them beside the backslash.
String Escaped(const wum::OUString& text, std::u16string_view special) {
  wum::OUString out;
  for (const char16_t c : text) {
    // The backslash is escaped too, as it begins an escape. "a*b" becomes "a\2ab", because '*' is
    // 0x2A. Two digits are enough only while the special characters lie below 0x100.
    if (c == u'\\' || special.find(c) != std::u16string_view::npos) {
      out += u'\\';
      out += kHexDigits[(c >> 4) & 0xF];
      out += kHexDigits[c & 0xF];
    } else {
      out += c;
    }
  }
  return OUStringToString(out, TextEncoding::System);
}

constexpr std::u16string_view kValueSpecials = u"()*";
// A property name stands to the left of the operator, so the operator characters must be escaped
// in it as well.
constexpr std::u16string_view kNameSpecials = u"()*=<>";

/// The filter forms of the comparisons: of a value, and of the empty value, each negated or not.
struct ComparisonForm {
  NodeType op;
  const char* withValue;  ///< '%' stands for "f" and '$' for "v"
  // A negated form speaks of all values of a property. If a record has the values a and b, "not
  // equal a" rejects it, although the column that shows b satisfies <> 'a'. These flags make
  // TermFilter ask IsSingleValued first.
  bool valueNegated;
  const char* empty;
  bool emptyNegated;
};

// The forms use =, >= and <= only, so the strict comparisons are negations of the opposite one: <
// 'm' on a property p gives "(!(p>=m))". Each operator appears once, as the first match is taken.
constexpr ComparisonForm kForms[] = {
    {NodeType::Equal, "(%=$)", false, "(!(%=*))", true},
    {NodeType::NotEqual, "(!(%=$))", true, "((%=*))", false},
    {NodeType::Less, "(!(%>=$))", true, "((%>=*))", false},
    {NodeType::Greater, "(!(%<=$))", true, "((%<=*))", false},
    {NodeType::LessEqual, "(%<=$)", false, "(!(%<=*))", true},
    {NodeType::GreaterEqual, "(%>=$)", false, "(!(%>=*))", true},
};

// One pass over the form: a '%' or '$' inside the inserted field or value is copied as it is and
// not replaced again.
String Fill(const char* form, const String& field, const String& value) {
  String out;
  for (const char* c = form; *c; ++c) {
    if (*c == '%') {
      out += field;
    } else if (*c == '$') {
      out += value;
    } else {
      out += *c;
    }
  }
  return out;
}

}  // namespace

wum::OUString KyrADDRCursor::PropertyOf(const KyrSqlParseNode& column) const {
  const Node* name = ColumnNameOf(column);
  if (!name) return {};
  const wum::OUString text = Unicode(name->Text());
  if (IsMarked(text)) {
    wum::OUString property = text;
    // Every occurrence of the mark is cut out and the rest is the property: "addressBookFieldmail"
    // gives "mail". No result column is needed for it.
    for (std::size_t at; (at = property.find(kFieldMark)) != wum::OUString::npos;)
      property.erase(at, std::char_traits<char16_t>::length(kFieldMark));
    return property;
  }
  const KyrColumns* columns = GetResultColumns();
  const KyrColumn* found = columns ? columns->Find(name->Text()) : nullptr;
  // Position 0 is the bookmark column, which has no property. The empty result makes TermFilter
  // leave the term out and BuildSortInfo refuse the list.
  if (!found || found->position == 0) return {};
  return DBNameToFieldName(definition_, Unicode(found->realName));
}

bool KyrADDRCursor::IsSingleValued(const wum::OUString& property) const {
  const auto merged =
      std::find_if(properties_.begin(), properties_.end(),
                   [&](const AddressBookParameteredProperty& p) { return p.name == property; });
  // A property unknown to the schemata, one with parameters, or one that may hold more than one
  // value fails here; it must also belong to exactly one field of the definition.
  if (merged == properties_.end() || merged->parameterInfos.getLen() != 0 || merged->mostValues > 1)
    return false;
  const auto count = std::count_if(definition_.fields.begin(), definition_.fields.end(),
                                   [&](const DatabaseDriverAddressBookTableField& field) {
                                     return field.propertyName == property;
                                   });
  return count == 1;
}

String KyrADDRCursor::TermFilter(const KyrSqlParseNode& predicate) const {
  const Node* column = predicate.Child(0);
  if (!column) return {};
  const wum::OUString property = PropertyOf(*column);
  if (property.empty()) return {};
  const String field = Escaped(property, kNameSpecials);
  if (predicate.IsRule(Rule::Like)) {
    const Node* pattern = predicate.Child(3);
    const Node* escape = predicate.Child(4);
    // Child 4 is the ESCAPE clause, which has no children when none is written. With one, '%'
    // could stand for itself and the translation below would be wrong.
    if (!pattern || pattern->Type() != NodeType::String || !escape || escape->ChildCount() != 0)
      return {};
    const wum::OUString text = Unicode(pattern->Text());
    if (text.empty() || text.find(u'_') != wum::OUString::npos) return {};
    String value;
    std::size_t start = 0;
    // Each '%' becomes '*', and the text between is escaped so that a '*' in it stays a plain
    // character: "a%b(" gives "a*b\28", and "%" alone gives "*".
    for (std::size_t at = text.find(u'%'); at != wum::OUString::npos; at = text.find(u'%', start)) {
      value += Escaped(text.substr(start, at - start), kValueSpecials) + "*";
      start = at + 1;
    }
    value += Escaped(text.substr(start), kValueSpecials);
    if (!IsKeyword(predicate.Child(1), Keyword::Not)) return Fill("(%=$)", field, value);
    // NOT LIKE on a property with several values gets no filter and is left to the local check.
    return IsSingleValued(property) ? Fill("(!(%=$))", field, value) : String();
  }
  const Node* op = predicate.Child(1);
  const Node* value = predicate.Child(2);
  // Numbers, parameters and columns on the right side end here without a filter; parameter values
  // are applied by the local condition.
  if (!op || !value || value->Type() != NodeType::String) return {};
  for (const ComparisonForm& form : kForms) {
    if (form.op != op->Type()) continue;
    const bool empty = value->Text().empty();
    if ((empty ? form.emptyNegated : form.valueNegated) && !IsSingleValued(property)) return {};
    return Fill(empty ? form.empty : form.withValue, field,
                Escaped(Unicode(value->Text()), kValueSpecials));
  }
  return {};
}

// `decisive` is true as long as only parentheses and AND lie between the node and the root. With
// two translatable parts A and B, AND gives "(&AB)"; if B is untranslatable, AND gives A and OR
// gives nothing.
String KyrADDRCursor::ConditionFilter(const KyrSqlParseNode* node, bool decisive,
                                      std::vector<const KyrSqlParseNode*>& decided) const {
  if (!node) return {};
  if (node->IsRule(Rule::Parenthesized)) return ConditionFilter(node->Child(1), decisive, decided);
  if (node->IsRule(Rule::And) || node->IsRule(Rule::Or)) {
    const bool isAnd = node->IsRule(Rule::And);
    // Under OR a part decides nothing alone.
    const String left = ConditionFilter(node->Child(0), decisive && isAnd, decided);
    const String right = ConditionFilter(node->Child(2), decisive && isAnd, decided);
    if (!left.empty() && !right.empty()) return (isAnd ? "(&" : "(|") + left + right + ")";
    // A conjunction may leave out a part and still pass every row it passes; a disjunction
    // without one of its parts would lose that part's rows.
    return isAnd ? left + right : String();
  }
  if (node->IsRule(Rule::Comparison) || node->IsRule(Rule::Like)) {
    String term = TermFilter(*node);
    const Node* column = node->Child(0);
    const Node* name = column ? ColumnNameOf(*column) : nullptr;
    // The term must not be empty: a predicate listed here is replaced by TRUE later, so without a
    // filter it would vanish from the selection. Being decisive ensures that the term really
    // stands in the final filter.
    if (decisive && !term.empty() && name && IsMarked(Unicode(name->Text())))
      decided.push_back(node);
    return term;
  }
  // A negation is left to the local condition: the filter of its part may pass more rows than
  // the part does, and its negation would then pass fewer.
  return {};
}

String KyrADDRCursor::BuildSearchQuery(const KyrSqlParseNode* condition,
                                       std::vector<const KyrSqlParseNode*>& decided) const {
  return ConditionFilter(condition, true, decided);
}

bool KyrADDRCursor::BuildSortInfo(const KyrSqlParseNode* orderList,
                                  Sequence<AddressBookSortInfo>& result) const {
  std::vector<AddressBookSortInfo> entries;
  for (std::size_t i = 0; orderList && i < orderList->ChildCount(); ++i) {
    const Node& term = *orderList->Child(i);
    const Node* column = term.Child(0);
    const wum::OUString property = column ? PropertyOf(*column) : wum::OUString();
    // A single term without a property refuses the whole list, and `result` is then left
    // untouched.
    if (property.empty()) return false;
    // Anything but DESC, including no direction at all, sorts ascending.
    entries.push_back({property, IsKeyword(term.Child(1), Keyword::Desc)});
  }
  result =
      Sequence<AddressBookSortInfo>(entries.data(), static_cast<std::uint32_t>(entries.size()));
  return true;
}

void KyrADDRCursor::CreateNewTree(KyrSqlParseNode*& node,
                                  const std::vector<const KyrSqlParseNode*>& decided) {
  if (!node) return;
  if (std::find(decided.begin(), decided.end(), node) != decided.end()) {
    Node* parent = node->Parent();
    // A node without a parent cannot be replaced and stays as it is.
    if (!parent) return;
    auto truth = std::make_unique<Node>("TRUE", NodeType::Keyword,
                                        static_cast<std::uint16_t>(Keyword::True));
    Node* made = truth.get();
    parent->Replace(std::move(truth), node);
    // Handed back through the reference, so that the caller does not go on with the replaced node.
    node = made;
    return;
  }
  const auto visit = [&](std::size_t position) {
    // A local copy is enough here, because Replace has already put the new node into the tree.
    Node* child = node->Child(position);
    CreateNewTree(child, decided);
  };
  // Operands stand at 0 and 2 with the keyword between them. Other nodes, such as predicates not
  // listed in `decided`, are not entered.
  if (node->IsRule(Rule::And) || node->IsRule(Rule::Or)) {
    visit(0);
    visit(2);
  } else if (node->IsRule(Rule::Parenthesized)) {
    visit(1);
  } else if (node->IsRule(Rule::Not)) {
    visit(0);
  }
}

}  // namespace kyr
