// The parser's state and its steps, shared by the half that reads the
// script's structure and statements (parse_statements.cc) and the half that
// reads expressions and commands (parse_expressions.cc).
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applescript/ast.h"
#include "applescript/command_syntax.h"
#include "applescript/lexer.h"
#include "applescript/script_error.h"
#include "applescript/stack_guard.h"

namespace vantrel::applescript {

// Deeper nesting than this is refused: the tree is walked recursively, by the
// evaluator and when it is freed, wherever the script happens to run.
inline constexpr int kMaxNesting = 400;

// Words with a meaning of their own, which therefore cannot name a variable.
const std::set<std::string, std::less<>>& ReservedWords();

struct ElementWord {
  ElementClass element;
  bool plural;
};

// An infix operator with its precedence, from the table in parse_expressions.cc.
struct Operator;

// Reads one script; ParseScript (parser.h) is the way in.
class Parser {
 public:
  Parser(std::string_view source, std::vector<Token> tokens);
  Result<Program> ParseProgram();

 private:
  enum class Scope { kScript, kScriptObject };
  Result<Program> ParseDefinitions(Scope scope);
  Result<ExprPtr> ParseScriptObject();

  // Token access.

  const Token& Peek(std::size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  bool At(TokenKind kind, std::size_t ahead = 0) const { return Peek(ahead).kind == kind; }
  bool AtWord(std::string_view word, std::size_t ahead = 0) const {
    return At(TokenKind::kWord, ahead) && Peek(ahead).folded == word;
  }
  bool AtSymbol(std::string_view symbol, std::size_t ahead = 0) const {
    return At(TokenKind::kSymbol, ahead) && Peek(ahead).text == symbol;
  }
  bool AtEndOfLine(std::size_t ahead = 0) const {
    return At(TokenKind::kNewline, ahead) || At(TokenKind::kEndOfScript, ahead);
  }
  bool AtPhrase(std::initializer_list<std::string_view> words) const {
    std::size_t ahead = 0;
    for (std::string_view word : words) {
      if (!AtWord(word, ahead++)) return false;
    }
    return true;
  }

  void Advance() {
    if (pos_ < tokens_.size() - 1) {
      previous_end_ = tokens_[pos_].range.end;
      ++pos_;
    }
  }
  bool AcceptWord(std::string_view word) {
    if (!AtWord(word)) return false;
    Advance();
    return true;
  }
  bool AcceptSymbol(std::string_view symbol) {
    if (!AtSymbol(symbol)) return false;
    Advance();
    return true;
  }
  bool AcceptPhrase(std::initializer_list<std::string_view> words) {
    if (!AtPhrase(words)) return false;
    for (std::size_t i = 0; i < words.size(); ++i) Advance();
    return true;
  }
  void SkipNewlines() {
    while (At(TokenKind::kNewline)) Advance();
  }

  // Errors.

  std::string Describe(const Token& token) const;
  ScriptError Error(int number, std::string message) const;
  ScriptError Expected(const std::string& what) const;
  std::optional<ScriptError> ExpectEndOfLine();
  std::optional<ScriptError> ExpectWord(std::string_view word);

  // Every recursive step passes here, so that neither a long chain of nested
  // blocks nor of nested parentheses can exhaust the stack.
  class Nesting {
   public:
    explicit Nesting(int* depth) : depth_(depth) { ++*depth_; }
    ~Nesting() { --*depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    int* depth_;
  };
  std::optional<ScriptError> CheckNesting() const {
    if (depth_ > kMaxNesting || StackNearlyExhausted()) return Error(kErrorStackOverflow, "Stack overflow.");
    return std::nullopt;
  }

  // Names.

  bool AtIdentifier(std::size_t ahead = 0) const;
  Result<std::string> ParseIdentifier();
  Result<std::vector<std::string>> ParseNameList();

  // Handlers and blocks.

  std::optional<std::pair<std::string_view, std::size_t>> PrepositionAt(std::size_t ahead = 0) const;
  // A record's label or a given parameter's: a name and a colon.
  bool AtLabel() const { return (At(TokenKind::kWord) || At(TokenKind::kPipeIdentifier)) && AtSymbol(":", 1); }
  bool AtLabelledParameter(std::size_t ahead) const;
  std::optional<ScriptError> ParseLabelledParameters(Handler* handler);
  Result<Handler> ParseHandler();
  Result<Block> ParseBlock(std::string_view closer);
  std::optional<ScriptError> ExpectEnd(std::string_view word, std::string_view alternative = {});
  ScriptError ExpectedClosing(std::string_view closer) const;

  // Statements.

  Result<std::unique_ptr<Stmt>> ParseStatement();
  bool BareCommandAt(std::size_t begin) const;
  std::optional<std::size_t> UnknownCommandAt(std::size_t begin) const;
  std::unique_ptr<Stmt> UnsupportedStatement(std::size_t command);
  Result<std::unique_ptr<Stmt>> ParseKnownStatement();
  Result<ExprPtr> ParseTarget();
  static bool IsTarget(const Expr& target);
  std::optional<ScriptError> ParseIf(Stmt* statement);
  std::optional<ScriptError> ParseRepeat(Stmt* statement);
  std::optional<ScriptError> ParseConsidering(Stmt* statement);
  bool AtWords(const std::vector<std::string_view>& words, std::size_t ahead = 0) const;
  std::optional<ScriptError> ParseTell(Stmt* statement);
  std::optional<ScriptError> ParseTellBody(Stmt* statement);
  std::optional<ScriptError> ParseTry(Stmt* statement);

  // Commands.

  const CommandSyntax* FindCommand() const;
  bool CanStartOperand(std::size_t ahead) const;
  static std::vector<std::string_view> Split(std::string_view phrase);
  const std::string_view* KeywordAt(const CommandSyntax& syntax, std::size_t ahead = 0) const;
  const std::string_view* FlagAt(const CommandSyntax& syntax, std::size_t ahead = 0) const;
  const std::string_view* LabelAt(const CommandSyntax& syntax) const;
  bool AtCommandEnd() const;
  Result<ExprPtr> ParseCommandValue(const CommandSyntax& syntax);
  Result<ExprPtr> ParseCommand(const CommandSyntax& syntax, std::size_t start);

  // Expressions.

  ExprPtr Node(ExprKind kind, std::size_t start) const {
    auto node = std::make_unique<Expr>();
    node->kind = kind;
    node->range = {start, previous_end_};
    return node;
  }
  ExprPtr Combine(ExprKind kind, ExprPtr left, ExprPtr right) const {
    const std::size_t start = left->range.begin;
    ExprPtr node = Node(kind, start);
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    return node;
  }

  Result<ExprPtr> ParseExpression();
  Result<ExprPtr> ParseSubExpression(int limit);
  int PrefixAt(int limit) const;
  Result<ExprPtr> ParsePrefixed(int level);
  const Operator* PeekOperator() const;
  Result<TypeClass> ParseClassName();
  Result<ExprPtr> ParseReference(bool index_position = false);
  Result<ExprPtr> ParseIndex();
  std::optional<ElementWord> PeekElementWord() const;
  std::optional<ElementWord> ClassElementWord(std::size_t ahead = 0) const;
  void AdvanceElementWord(const ElementWord& element);
  Result<ExprPtr> ParseOwner(ExprPtr owner);
  Result<ExprPtr> ParseSpecifier(ExprPtr owner);
  ExprPtr PropertyNode(PropertyKind property, ExprPtr target, std::size_t start) const;
  Result<ExprPtr> ParseElement(const ElementWord& element, std::optional<long> ordinal, bool every, ExprPtr owner,
                               std::size_t start);
  Result<ExprPtr> ParseFilter(ExprPtr elements);
  bool OwnerIsTold() const;
  Result<ExprPtr> ParseTextSpan(ExprPtr node, ExprPtr owner);
  Result<ExprPtr> ParsePrimary(bool index_position);
  Result<ExprPtr> ParseLabelledCall(std::size_t start);

  const std::vector<std::string_view>* FieldPhraseAt() const;
  std::optional<Value> ConstantAt() const;
  bool AtValueEnd(std::size_t ahead) const;
  Result<ExprPtr> ParseNameUse(ExprKind kind, std::size_t start);
  Result<ExprPtr> Literal(Value value);
  static Value NumberLiteral(const std::string& text);
  Result<ExprPtr> ParseListOrRecord();
  Result<ExprPtr> ParseShellScript(std::size_t start);
  Result<ExprPtr> ParseOffset(std::size_t start);

  std::string_view source_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::size_t previous_end_ = 0;
  int depth_ = 0;
  int repeat_depth_ = 0;
  int tell_depth_ = 0;  // tell blocks, around here, that talk to a value
  std::vector<std::string> parameters_;  // of the handler being read
  std::set<std::string, std::less<>> labelled_handlers_;
  // Set while a command's parameters are read whose `as` is a parameter of
  // its own (read … as text), not a coercion.
  bool as_is_parameter_ = false;
};

}  // namespace vantrel::applescript
