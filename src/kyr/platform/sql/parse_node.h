#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kyr/platform/text/string.h"

namespace kyr {

class KyrSqlDescriptor;

/// One node of a parsed SQL statement: a rule node with ordered, owned children, or a token.
///
/// A rule node's id is `KyrSqlParser::RuleID` of its `Rule`; a keyword's id is its `Keyword`;
/// every other token has id 0, so a rule id never equals a token id. docs/sql.md describes the
/// tree that the parser builds.
class KyrSqlParseNode {
 public:
  /// The kind of a node. Kinds 0 to 2 are rule nodes, all others tokens.
  enum class NodeType : std::uint32_t {
    Sequence = 0,   ///< a rule node whose children follow one another
    Unused = 1,     ///< a rule node kind that the parser never makes
    CommaList = 2,  ///< a rule node whose children are separated by commas (not children)
    Keyword = 3,    ///< text in upper case
    Name = 5,       ///< text without its quotes; see IsQuoted()
    String = 6,     ///< text without its quotes, doubled quotes undone
    Integer = 7,    ///< digits, with the sign that stood before them
    Number = 8,     ///< a number with a decimal point or an exponent, and its sign
    Equal = 9,
    Less = 10,
    Greater = 11,
    LessEqual = 12,
    GreaterEqual = 13,
    NotEqual = 14,     ///< written `<>` or `!=`, text "<>"
    Punctuation = 15,  ///< one of ( ) , . ; ? : [ ] { } * + - / ||
  };

  /// The rules of the grammar. The shapes list the children from 0; `x?` is x or an Empty node,
  /// `list(x)` a CommaList node of rule List (even for one x), `parens(x)` a node of rule
  /// Parens. A query is a Select or a Union; a value is a string, number, NULL, TRUE, FALSE,
  /// Column, Parameter, Aggregate, Function, Parenthesized, Arithmetic, Sign or parens(query),
  /// and may stand wherever a condition may. Chains of binary rules nest to the left.
  enum class Rule : std::uint16_t {
    /// SELECT, (ALL or DISTINCT)?, SelectList, TableExpression
    Select = 0,
    /// a table with an alias: TableName, AS?, name, Empty; or with an alias or none, as an
    /// operand of a join: TableName, AS?, name?, Empty;
    /// a join escape: `{`, OJ, Join or CrossJoin, `}`;
    /// a derived table: `(`, query, `)`, AS?, name, Empty
    TableReference = 3,
    /// one to three names with `.` between them: name, or name `.` name, ...
    TableName = 4,
    /// name alone; or one to three pairs of name and `.`, then a ColumnName
    Column = 8,
    /// WHERE, condition
    Where = 13,
    /// condition, OR, condition
    Or = 15,
    /// value, comparison token (kind 9 to 14), value
    Comparison = 16,
    /// value, NOT?, LIKE, value, LikeEscape?
    Like = 18,
    /// value, IS, NULL; or value, IS, NOT, NULL
    NullTest = 20,
    /// `*` alone (kind Sequence); or a CommaList of AllOfRange and SelectItem
    SelectList = 21,
    /// never made: a rule number that callers may look for
    Reserved = 23,
    /// `?`; or `:`, name; or `[`, name, `]`
    Parameter = 24,
    /// COUNT, SUM, AVG, MIN or MAX as a name, `(`, (ALL or DISTINCT)?, value or `*`, `)`
    Aggregate = 25,
    /// DELETE, FROM, TableName, Current
    DeleteCurrent = 28,
    /// DELETE, FROM, TableName, Where?
    Delete = 29,
    /// UPDATE, TableName, SET, list(Assignment), Current
    UpdateCurrent = 30,
    /// UPDATE, TableName, SET, list(Assignment), Where?
    Update = 31,
    /// INSERT, INTO, TableName, parens(list(name))?, Values or query
    Insert = 35,
    /// left, JoinType, JOIN, right, JoinCondition; or left, NATURAL, JoinType, JOIN, right.
    /// A join's left and right are TableReference (four or six children), Join, CrossJoin or
    /// ParenthesizedJoin
    Join = 40,
    /// left, CROSS, JOIN, right, Empty
    CrossJoin = 41,
    /// DottedName, `.`, `*`
    AllOfRange = 42,
    /// value, alias?: a name or an Alias
    SelectItem = 43,
    /// a function: name, `(`, Arguments, `)`; an escape: `{`, EscapeContent, `}`
    Function = 45,
    /// condition, AND, condition
    And = 46,
    /// `(`, condition or value, `)`
    Parenthesized = 47,
    /// no children (JOIN alone); INNER; or Side, OUTER?
    JoinType = 49,
    /// ReturnValue?, CALL, DottedName, parens(Arguments)?
    Call = 54,
    /// ON, condition
    JoinCondition = 60,
    /// `(`, Join or CrossJoin, `)`
    ParenthesizedJoin = 61,
    /// the negated condition alone; NOT prints before it
    Not = 62,
    /// a CommaList of values, maybe empty
    Arguments = 67,
    /// query, UNION, ALL?, Select; only the last Select may hold an ORDER BY
    Union = 69,
    /// LEFT, RIGHT or FULL
    Side = 70,

    /// no children and empty text: an optional part that is absent
    Empty = 100,
    /// From, Where?, GroupBy?, Having?, OrderBy?
    TableExpression = 101,
    /// FROM, list(TableName, TableReference, Join, CrossJoin or ParenthesizedJoin); a table
    /// without alias stands there as a bare TableName
    From = 102,
    /// a CommaList whose parent says what it holds
    List = 103,
    /// HAVING, condition
    Having = 104,
    /// GROUP, BY, list(value)
    GroupBy = 105,
    /// ORDER, BY, list(Term)
    OrderBy = 106,
    /// value, (ASC or DESC)?
    Term = 107,
    /// the column's name token alone; the node's own text is that name too
    ColumnName = 108,
    /// one to three names with `.` between them, like TableName
    DottedName = 109,
    /// AS, name
    Alias = 110,
    /// ESCAPE, string
    LikeEscape = 111,
    /// VALUES, list(parens(list(value)))
    Values = 112,
    /// name, `=`, value
    Assignment = 113,
    /// WHERE, CURRENT, OF, name
    Current = 114,
    /// `{`, Call, `}`
    CallRoot = 115,
    /// Parameter, `=`
    ReturnValue = 116,
    /// D, T or TS, string; or FN, Function
    EscapeContent = 117,
    /// value, NOT?, BETWEEN, value, AND, value
    Between = 118,
    /// value, NOT?, IN, parens(list(value)) or parens(query)
    In = 119,
    /// EXISTS, parens(query)
    Exists = 120,
    /// value, one of `+ - * / ||`, value
    Arithmetic = 121,
    /// `+` or `-`, value (a sign before a number joins the number's token instead)
    Sign = 122,
    /// `(`, content, `)`
    Parens = 123,
  };

  /// The ids of keyword tokens.
  enum class Keyword : std::uint16_t {
    And = 265,
    Not = 272,
    Desc = 279,
    Distinct = 312,
    Join = 339,
    Right = 342,
    Natural = 350,
    Left = 369,
    True = 390,
    Where = 401,
    All,
    As,
    Asc,
    Between,
    By,
    Call,
    Cross,
    Current,
    D,
    Delete,
    Escape,
    Exists,
    False,
    Fn,
    From,
    Full,
    Group,
    Having,
    In,
    Inner,
    Insert,
    Into,
    Is,
    Like,
    Null,
    Of,
    Oj,
    On,
    Or,
    Order,
    Outer,
    Select,
    Set,
    T,
    Ts,
    Union,
    Update,
    Values,
  };

  /// How a subtree prints. The public ParseNodeToStr fills it; a node passes it on to its
  /// children, and sets `glued` or `bareName` for the one child it prints next.
  struct SQLParseNodeParameter {
    /// Encloses the names that need quoting; empty: every name prints bare.
    std::string_view identifierQuote;
    /// Names that are marked quoted or are not plain print in `identifierQuote`.
    bool quote = false;
    /// Accepted and ignored.
    bool international = false;
    /// No blank before this node's first token.
    bool glued = false;
    /// A name token that prints bare unless it is marked quoted: a function's or a
    /// parameter's name.
    bool bareName = false;
  };

  /// A node of the given kind; `id` is a rule's id or a keyword's id, else 0.
  KyrSqlParseNode(String text, NodeType type, std::uint16_t id = 0, bool quoted = false);
  /// A deep copy without parent. Its nodes are plain KyrSqlParseNodes, whatever the copied ones
  /// were.
  KyrSqlParseNode(const KyrSqlParseNode& other);
  KyrSqlParseNode& operator=(const KyrSqlParseNode&) = delete;
  virtual ~KyrSqlParseNode();

  NodeType Type() const { return type_; }
  std::uint16_t Id() const { return id_; }
  const String& Text() const { return text_; }
  /// Whether a name was written in `"` or backticks.
  bool IsQuoted() const { return quoted_; }
  bool IsRule() const { return type_ <= NodeType::CommaList; }
  bool IsToken() const { return !IsRule(); }
  /// Whether this is a rule node of `rule`.
  bool IsRule(Rule rule) const;
  /// Whether this is a punctuation token with the text `text`.
  bool IsPunctuation(std::string_view text) const;

  std::size_t ChildCount() const { return children_.size(); }
  /// The child at `position`, or null past the last.
  KyrSqlParseNode* Child(std::size_t position);
  const KyrSqlParseNode* Child(std::size_t position) const;
  KyrSqlParseNode* Parent() { return parent_; }
  const KyrSqlParseNode* Parent() const { return parent_; }

  /// Makes `child` the last child and answers it; a null child is not added.
  KyrSqlParseNode* Append(std::unique_ptr<KyrSqlParseNode> child);
  /// Takes the child at `position` out and hands it back; null when there is none.
  std::unique_ptr<KyrSqlParseNode> Remove(std::size_t position);
  /// Takes `child` out and hands it back; null when it is not a child of this node.
  std::unique_ptr<KyrSqlParseNode> Remove(const KyrSqlParseNode* child);
  /// Puts `replacement` in the place of the child `old` and hands `old` back. When `old` is
  /// not a child of this node, nothing changes, `replacement` is destroyed and null comes back.
  std::unique_ptr<KyrSqlParseNode> Replace(std::unique_ptr<KyrSqlParseNode> replacement,
                                           const KyrSqlParseNode* old);

  /// The first node of `rule` in this subtree, this node first and then the children in order;
  /// null when there is none.
  KyrSqlParseNode* FindRule(Rule rule);
  const KyrSqlParseNode* FindRule(Rule rule) const;

  /// Appends the subtree as SQL text to `out`. With `quote` set, a name marked quoted or not
  /// plain (letters, digits, `_` and non-ASCII bytes, not starting with a digit, no keyword)
  /// prints in the descriptor's identifier quote, doubled inside; `"` without a descriptor; bare
  /// when the descriptor's quote is blank. Without `quote` every name prints bare. Strings
  /// print in `'`; numbers, parameters and keywords as the tree holds them. One blank
  /// separates tokens, except at the start of `out`, after a blank or one of `( . : [ { ;` at
  /// its end, before `) , . ] }`, and before the `(` of a function or call.
  void ParseNodeToStr(String& out, const KyrSqlDescriptor* descriptor = nullptr,
                      bool international = false, bool quote = false) const;
  /// The form that every other form and every node's children call. A subclass that prints
  /// more overrides this one and brings the others in with a using-declaration.
  virtual void ParseNodeToStr(String& out, const SQLParseNodeParameter& parameter) const;

 private:
  void PrintToken(String& out, const SQLParseNodeParameter& parameter) const;
  void PrintChild(String& out, const KyrSqlParseNode& child,
                  const SQLParseNodeParameter& parameter) const;

  String text_;
  NodeType type_;
  std::uint16_t id_;
  bool quoted_;
  KyrSqlParseNode* parent_ = nullptr;
  std::vector<std::unique_ptr<KyrSqlParseNode>> children_;
};

}  // namespace kyr
