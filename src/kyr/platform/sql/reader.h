#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "kyr/platform/sql/lexer.h"
#include "kyr/platform/sql/parse_node.h"
#include "kyr/platform/text/string.h"

namespace kyr {

/// Reads one statement into a tree: the state of one KyrSqlParser::ParseTree call. It looks at
/// most a few tokens ahead and never goes back, so it takes time linear in the text.
class KyrSqlReader {
 public:
  explicit KyrSqlReader(std::string_view statement);

  /// The tree, or null with the error text in `error`.
  std::unique_ptr<KyrSqlParseNode> Read(String& error);

 private:
  using Rule = KyrSqlParseNode::Rule;
  using Keyword = KyrSqlParseNode::Keyword;
  using NodeType = KyrSqlParseNode::NodeType;

  /// A subtree being built, with its height and the link of a chain that made it that high.
  struct Part {
    std::unique_ptr<KyrSqlParseNode> node;
    int height = 1;
    const KyrSqlToken* peak = nullptr;
  };

  /// What stands where a table may: a table with its alias, or a finished node.
  struct TablePrimary {
    Part node;  // a TableName, or a TableReference or ParenthesizedJoin
    bool isTable = false;
    Part as;
    Part alias;
  };

  /// Counts one level of nesting for as long as it lives.
  class Nesting {
   public:
    Nesting(KyrSqlReader& reader, const KyrSqlToken& at);
    ~Nesting() { --reader_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    KyrSqlReader& reader_;
  };

  // Statements
  Part Statement();
  Part Query();
  Part Select();
  Part SelectList();
  Part SelectItem();
  Part AllOfRange();
  Part TableExpression();
  Part Insert();
  Part InsertValues();
  Part Update();
  Part Delete();
  Part CurrentOf();
  Part CallRoot();
  Part Clause(Rule rule);

  // Tables
  Part From();
  Part FromItem();
  TablePrimary ReadTablePrimary();
  Part JoinEscape();
  Part DerivedTable();
  Part ParenthesizedJoin();
  Part JoinChain(TablePrimary first);
  Part JoinTail(Part left);
  Part JoinType();
  Part JoinOperand();
  Part TableName(Rule rule);
  Part AsListItem(TablePrimary primary);
  Part AsJoinOperand(TablePrimary primary);

  // Conditions and values
  Part Condition();
  Part AndCondition();
  Part NotCondition();
  Part Predicate();
  Part QueryInParens();
  Part InParens();
  Part Value();
  Part Multiplicative();
  Part Unary();
  Part Primary();
  Part Column();
  Part Parameter();
  Part Escape();
  Part Function();
  Part Aggregate();
  Part Parenthesized();
  Part ValueList(Rule rule);

  // Tokens
  const KyrSqlToken& Peek(std::size_t ahead = 0) const;
  const KyrSqlToken& Next();
  bool IsOneOf(const KyrSqlToken& token, std::initializer_list<Keyword> keywords) const;
  bool IsEscapeWord(const KyrSqlToken& token, Keyword keyword) const;
  bool IsFunctionName(const KyrSqlToken& token) const;
  bool StartsParameter(const KyrSqlToken& token) const;
  bool StartsJoin(const KyrSqlToken& token) const;
  bool SkipComma();

  // Nodes
  Part Node(Rule rule, NodeType type = NodeType::Sequence) const;
  Part Empty() const;
  Part TokenPart(const KyrSqlToken& token) const;
  Part Take();
  Part TakeKeyword(Keyword keyword, std::string_view expected);
  Part TakeOptional(std::initializer_list<Keyword> keywords);
  Part TakePunctuation(std::string_view punctuation);
  Part TakeName(std::string_view expected);
  Part TakeEscapeWord();
  Part TakeFunctionName();
  /// Appends `child` as a link of a chain written at `link`: a tree that becomes higher than
  /// allowed is reported at the highest link below it.
  void Add(Part& parent, Part child, const KyrSqlToken& link);
  void Add(Part& parent, Part child);
  Part Binary(Rule rule, Part left, Part op, Part right, const KyrSqlToken& at);

  [[noreturn]] void Fail(const KyrSqlToken& at, std::string_view expected);

  std::string_view statement_;
  std::vector<KyrSqlToken> tokens_;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool lastSelectOrdered_ = false;
  String error_;
};

}  // namespace kyr
