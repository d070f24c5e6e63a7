#include "applescript/parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>
#include <set>
#include <utility>

#include "applescript/command_syntax.h"
#include "applescript/dates.h"
#include "applescript/lexer.h"
#include "applescript/local_slots.h"
#include "applescript/stack_guard.h"

namespace vantrel::applescript {
namespace {

// Deeper nesting than this is refused: the tree is walked recursively, by the
// evaluator and when it is freed, wherever the script happens to run.
constexpr int kMaxNesting = 400;

// How tightly each operator binds, loosest first. Equality (= ≠) binds more
// loosely than the other comparisons; a sign (-x) binds tighter than ^.
enum Precedence : int {
  kLoosest = 0,
  kOrLevel,
  kAndLevel,
  kNotLevel,
  kEqualityLevel,
  kComparisonLevel,
  kCoercionLevel,
  kConcatenationLevel,
  kAdditiveLevel,
  kMultiplicativeLevel,
  kPowerLevel,
  kSignLevel,
};

struct Operator {
  std::vector<std::string_view> words;  // words, or one symbol
  ExprKind kind;                        // kOr, kAnd, kCoerce (the class name follows) or kBinary
  BinaryOp op;                          // which, for kBinary
  int precedence;
  bool right_associative = false;
};

// The infix operators in all their English forms, longest first so that
// "is not in" wins over "is not" and "is".
const std::vector<Operator>& Operators() {
  static const std::vector<Operator> operators = [] {
    std::vector<Operator> list = {
        {{"or"}, ExprKind::kOr, {}, kOrLevel},
        {{"and"}, ExprKind::kAnd, {}, kAndLevel},
        {{"="}, ExprKind::kBinary, BinaryOp::kEqual, kEqualityLevel},
        {{"≠"}, ExprKind::kBinary, BinaryOp::kNotEqual, kEqualityLevel},
        {{"<"}, ExprKind::kBinary, BinaryOp::kLess, kComparisonLevel},
        {{">"}, ExprKind::kBinary, BinaryOp::kGreater, kComparisonLevel},
        {{"≤"}, ExprKind::kBinary, BinaryOp::kLessOrEqual, kComparisonLevel},
        {{"≥"}, ExprKind::kBinary, BinaryOp::kGreaterOrEqual, kComparisonLevel},
        {{"is"}, ExprKind::kBinary, BinaryOp::kEqual, kEqualityLevel},
        {{"equals"}, ExprKind::kBinary, BinaryOp::kEqual, kEqualityLevel},
        {{"is", "equal", "to"}, ExprKind::kBinary, BinaryOp::kEqual, kEqualityLevel},
        {{"is", "not"}, ExprKind::kBinary, BinaryOp::kNotEqual, kEqualityLevel},
        {{"isn't"}, ExprKind::kBinary, BinaryOp::kNotEqual, kEqualityLevel},
        {{"is", "not", "equal", "to"}, ExprKind::kBinary, BinaryOp::kNotEqual, kEqualityLevel},
        {{"isn't", "equal", "to"}, ExprKind::kBinary, BinaryOp::kNotEqual, kEqualityLevel},
        {{"does", "not", "equal"}, ExprKind::kBinary, BinaryOp::kNotEqual, kEqualityLevel},
        {{"doesn't", "equal"}, ExprKind::kBinary, BinaryOp::kNotEqual, kEqualityLevel},
        {{"is", "less", "than"}, ExprKind::kBinary, BinaryOp::kLess, kComparisonLevel},
        {{"less", "than"}, ExprKind::kBinary, BinaryOp::kLess, kComparisonLevel},
        {{"comes", "before"}, ExprKind::kBinary, BinaryOp::kLess, kComparisonLevel},
        {{"is", "not", "greater", "than", "or", "equal", "to"}, ExprKind::kBinary, BinaryOp::kLess, kComparisonLevel},
        {{"is", "greater", "than"}, ExprKind::kBinary, BinaryOp::kGreater, kComparisonLevel},
        {{"greater", "than"}, ExprKind::kBinary, BinaryOp::kGreater, kComparisonLevel},
        {{"comes", "after"}, ExprKind::kBinary, BinaryOp::kGreater, kComparisonLevel},
        {{"is", "not", "less", "than", "or", "equal", "to"}, ExprKind::kBinary, BinaryOp::kGreater, kComparisonLevel},
        {{"is", "less", "than", "or", "equal", "to"}, ExprKind::kBinary, BinaryOp::kLessOrEqual, kComparisonLevel},
        {{"less", "than", "or", "equal", "to"}, ExprKind::kBinary, BinaryOp::kLessOrEqual, kComparisonLevel},
        {{"is", "not", "greater", "than"}, ExprKind::kBinary, BinaryOp::kLessOrEqual, kComparisonLevel},
        {{"does", "not", "come", "after"}, ExprKind::kBinary, BinaryOp::kLessOrEqual, kComparisonLevel},
        {{"doesn't", "come", "after"}, ExprKind::kBinary, BinaryOp::kLessOrEqual, kComparisonLevel},
        {{"is", "greater", "than", "or", "equal", "to"}, ExprKind::kBinary, BinaryOp::kGreaterOrEqual, kComparisonLevel},
        {{"greater", "than", "or", "equal", "to"}, ExprKind::kBinary, BinaryOp::kGreaterOrEqual, kComparisonLevel},
        {{"is", "not", "less", "than"}, ExprKind::kBinary, BinaryOp::kGreaterOrEqual, kComparisonLevel},
        {{"does", "not", "come", "before"}, ExprKind::kBinary, BinaryOp::kGreaterOrEqual, kComparisonLevel},
        {{"doesn't", "come", "before"}, ExprKind::kBinary, BinaryOp::kGreaterOrEqual, kComparisonLevel},
        {{"contains"}, ExprKind::kBinary, BinaryOp::kContains, kComparisonLevel},
        {{"does", "not", "contain"}, ExprKind::kBinary, BinaryOp::kDoesNotContain, kComparisonLevel},
        {{"doesn't", "contain"}, ExprKind::kBinary, BinaryOp::kDoesNotContain, kComparisonLevel},
        {{"is", "in"}, ExprKind::kBinary, BinaryOp::kIsIn, kComparisonLevel},
        {{"is", "contained", "by"}, ExprKind::kBinary, BinaryOp::kIsIn, kComparisonLevel},
        {{"is", "not", "in"}, ExprKind::kBinary, BinaryOp::kIsNotIn, kComparisonLevel},
        {{"isn't", "in"}, ExprKind::kBinary, BinaryOp::kIsNotIn, kComparisonLevel},
        {{"is", "not", "contained", "by"}, ExprKind::kBinary, BinaryOp::kIsNotIn, kComparisonLevel},
        {{"begins", "with"}, ExprKind::kBinary, BinaryOp::kBeginsWith, kComparisonLevel},
        {{"begin", "with"}, ExprKind::kBinary, BinaryOp::kBeginsWith, kComparisonLevel},
        {{"starts", "with"}, ExprKind::kBinary, BinaryOp::kBeginsWith, kComparisonLevel},
        {{"start", "with"}, ExprKind::kBinary, BinaryOp::kBeginsWith, kComparisonLevel},
        {{"ends", "with"}, ExprKind::kBinary, BinaryOp::kEndsWith, kComparisonLevel},
        {{"end", "with"}, ExprKind::kBinary, BinaryOp::kEndsWith, kComparisonLevel},
        {{"as"}, ExprKind::kCoerce, {}, kCoercionLevel},
        {{"&"}, ExprKind::kBinary, BinaryOp::kConcatenate, kConcatenationLevel},
        {{"+"}, ExprKind::kBinary, BinaryOp::kAdd, kAdditiveLevel},
        {{"-"}, ExprKind::kBinary, BinaryOp::kSubtract, kAdditiveLevel},
        {{"*"}, ExprKind::kBinary, BinaryOp::kMultiply, kMultiplicativeLevel},
        {{"/"}, ExprKind::kBinary, BinaryOp::kDivide, kMultiplicativeLevel},
        {{"div"}, ExprKind::kBinary, BinaryOp::kDiv, kMultiplicativeLevel},
        {{"mod"}, ExprKind::kBinary, BinaryOp::kMod, kMultiplicativeLevel},
        {{"^"}, ExprKind::kBinary, BinaryOp::kPower, kPowerLevel, true},
    };
    std::stable_sort(list.begin(), list.end(),
                     [](const Operator& a, const Operator& b) { return a.words.size() > b.words.size(); });
    return list;
  }();
  return operators;
}

// Words with a meaning of their own, which therefore cannot name a variable.
const std::set<std::string, std::less<>>& ReservedWords() {
  static const std::set<std::string, std::less<>> words = {
      "and",       "applescript", "as",      "back",      "before",     "begin",  "begins", "beginning", "by",
      "character", "characters",  "comes",   "contains",  "contents",   "copy",   "count",  "div",       "do",
      "does",      "doesn't",     "eighth",  "else",      "end",        "ends",   "equal",  "equals",    "error",
      "every",     "exit",        "false",   "fifth",     "first",      "fourth", "from",   "front",     "global",
      "if",        "in",          "is",      "isn't",     "item",       "items",  "last",   "length",    "linefeed",
      "local",     "log",         "missing", "mod",       "my",         "ninth",  "not",    "number",    "of",
      "offset",    "on",          "or",      "paragraph", "paragraphs", "pi",     "prop",   "property",  "quote",
      "quoted",    "repeat",      "rest",    "return",    "reverse",    "second", "set",    "seventh",   "sixth",
      "space",     "starts",      "tab",     "tenth",     "text",       "then",   "third",  "through",   "thru",
      "times",     "to",          "true",    "try",       "until",      "while",  "with",   "without",   "word",
      "words",     "considering", "ignoring", "tell",      "but",        "given",  "script", "me",
      "it",        "its",         "whose",   "where"};
  return words;
}

std::optional<long> OrdinalIndex(std::string_view word) {
  static const std::array<std::string_view, 10> kOrdinals = {"first", "second",  "third",  "fourth", "fifth",
                                                             "sixth", "seventh", "eighth", "ninth",  "tenth"};
  for (std::size_t i = 0; i < kOrdinals.size(); ++i) {
    if (word == kOrdinals[i]) return static_cast<long>(i + 1);
  }
  if (word == "front") return 1;
  if (word == "last" || word == "back") return -1;
  return std::nullopt;
}

// The prepositions that may introduce a handler's parameters, each with the
// name it is known by: `in` is `of` (the direct parameter), `through` `thru`.
const std::vector<std::pair<std::vector<std::string_view>, std::string_view>>& Prepositions() {
  static const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> prepositions = {
      {{"apart", "from"}, "apart from"}, {{"aside", "from"}, "aside from"}, {{"instead", "of"}, "instead of"},
      {{"out", "of"}, "out of"},         {{"of"}, "of"},                     {{"in"}, "of"},
      {{"on"}, "on"},                    {{"from"}, "from"},                 {{"by"}, "by"},
      {{"about"}, "about"},              {{"above"}, "above"},               {{"against"}, "against"},
      {{"around"}, "around"},            {{"at"}, "at"},                     {{"below"}, "below"},
      {{"beneath"}, "beneath"},          {{"beside"}, "beside"},             {{"between"}, "between"},
      {{"for"}, "for"},                  {{"into"}, "into"},                 {{"onto"}, "onto"},
      {{"over"}, "over"},                {{"since"}, "since"},               {{"thru"}, "thru"},
      {{"through"}, "thru"},             {{"under"}, "under"},
  };
  return prepositions;
}

struct ElementWord {
  ElementClass element;
  bool plural;
};

class Parser {
 public:
  Parser(std::string_view source, std::vector<Token> tokens) : source_(source) {
    // AppleScript reads "the" as nothing at all: "the length of the text".
    for (Token& token : tokens) {
      if (token.kind != TokenKind::kWord || token.folded != "the") tokens_.push_back(std::move(token));
    }
    // Handlers that take their parameters by label, wherever they are
    // defined: a call of one reads `name of x`, which is no record's label.
    for (pos_ = 0; pos_ + 2 < tokens_.size(); ++pos_) {
      const bool line_start = pos_ == 0 || tokens_[pos_ - 1].kind == TokenKind::kNewline;
      if (line_start && (AtWord("on") || AtWord("to")) && AtIdentifier(1) && AtLabelledParameter(2)) {
        labelled_handlers_.insert(tokens_[pos_ + 1].folded);
      }
    }
    pos_ = 0;
  }

  Result<Program> ParseProgram() {
    SkipNewlines();
    return ParseDefinitions(Scope::kScript);
  }

 private:
  enum class Scope { kScript, kScriptObject };

  // A script's or a script object's handlers, properties, globals, script
  // objects and top-level statements (its run handler), up to the end of
  // the script or to the object's `end`.
  Result<Program> ParseDefinitions(Scope scope) {
    Program program;
    bool explicit_run = false;
    while (!At(TokenKind::kEndOfScript) && !(scope == Scope::kScriptObject && AtWord("end"))) {
      if (AtWord("on") || AtWord("to")) {
        ASSIGN_OR_RETURN(Handler handler, ParseHandler());
        if (handler.name == "run") {
          if (explicit_run || !program.run.empty())
            return Error(kErrorSyntax, "The run handler is specified more than once.");
          explicit_run = true;
          program.run = std::move(handler.body);
          program.run_parameters = std::move(handler.parameters);
          program.run_takes_list = handler.takes_list;
        } else {
          for (const Handler& other : program.handlers) {
            if (other.name == handler.name) {
              return Error(kErrorSyntax, "The " + handler.written + " handler is specified more than once.");
            }
          }
          program.handlers.push_back(std::move(handler));
        }
      } else if (AtWord("property") || AtWord("prop")) {
        Advance();
        Property property;
        ASSIGN_OR_RETURN(property.name, ParseIdentifier());
        if (!AcceptSymbol(":")) return Expected("“:”");
        ASSIGN_OR_RETURN(property.initial, ParseExpression());
        program.properties.push_back(std::move(property));
      } else if (AtWord("global")) {
        Advance();
        ASSIGN_OR_RETURN(std::vector<std::string> names, ParseNameList());
        program.globals.insert(program.globals.end(), names.begin(), names.end());
      } else if (AtWord("script")) {
        // A script object outside any handler is made once, with the script,
        // like a property.
        if (AtEndOfLine(1)) return Expected("identifier");
        Property property;
        ASSIGN_OR_RETURN(property.initial, ParseScriptObject());
        property.name = property.initial->name;
        program.properties.push_back(std::move(property));
      } else {
        if (explicit_run) return Error(kErrorSyntax, "The run handler is specified more than once.");
        ASSIGN_OR_RETURN(std::unique_ptr<Stmt> statement, ParseStatement());
        program.run.push_back(std::move(statement));
      }
      if (auto error = ExpectEndOfLine()) return std::move(*error);
    }
    if (scope == Scope::kScriptObject && At(TokenKind::kEndOfScript)) return ExpectedClosing("end script");
    program.run_slots = AssignLocalSlots(program.run_parameters, program.run);
    for (Handler& handler : program.handlers) handler.slots = AssignLocalSlots(handler.parameters, handler.body);
    return program;
  }

  // script Name … end script: the node that makes the object, named as the
  // variable or property that holds it.
  Result<ExprPtr> ParseScriptObject() {
    Nesting nesting(&depth_);
    if (auto error = CheckNesting()) return std::move(*error);
    const std::size_t start = Peek().range.begin;
    Advance();  // script
    // Only a script object that a handler makes and gives back may go without a name.
    std::string written;
    std::string name;
    if (!At(TokenKind::kNewline)) {
      written = Peek().text;
      ASSIGN_OR_RETURN(name, ParseIdentifier());
    }
    if (!At(TokenKind::kNewline)) return Expected("end of line");
    SkipNewlines();
    const int saved_repeat_depth = std::exchange(repeat_depth_, 0);
    const int saved_tell_depth = std::exchange(tell_depth_, 0);
    Result<Program> program = ParseDefinitions(Scope::kScriptObject);
    repeat_depth_ = saved_repeat_depth;
    tell_depth_ = saved_tell_depth;
    if (!program.ok()) return std::move(program.error());
    if (auto error = ExpectEnd("script")) return std::move(*error);
    program.value().written = written;
    ExprPtr node = Node(ExprKind::kScriptObject, start);
    node->name = std::move(name);
    node->written = written;
    node->object = std::make_shared<Program>(std::move(program.value()));
    return node;
  }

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

  std::string Describe(const Token& token) const {
    switch (token.kind) {
      case TokenKind::kWord: return ReservedWords().count(token.folded) ? "“" + token.text + "”" : "identifier";
      case TokenKind::kPipeIdentifier: return "identifier";
      case TokenKind::kNumber: return "number";
      case TokenKind::kString: return "“\"”";
      case TokenKind::kSymbol:
      case TokenKind::kPossessive: return "“" + token.text + "”";
      case TokenKind::kNewline: return "end of line";
      case TokenKind::kEndOfScript: return "end of script";
      case TokenKind::kChevron: return "«" + token.text + "»";
      case TokenKind::kUnknown: return "unknown token";
    }
    return "";
  }
  ScriptError Error(int number, std::string message) const {
    ScriptError error = MakeError(number, std::move(message));
    error.range = Peek().range;
    return error;
  }
  ScriptError Expected(const std::string& what) const {
    return Error(kErrorExpectedButFound, "Expected " + what + " but found " + Describe(Peek()) + ".");
  }
  std::optional<ScriptError> ExpectEndOfLine() {
    if (At(TokenKind::kEndOfScript)) return std::nullopt;
    if (!At(TokenKind::kNewline)) return Expected("end of line");
    SkipNewlines();
    return std::nullopt;
  }
  std::optional<ScriptError> ExpectWord(std::string_view word) {
    if (AcceptWord(word)) return std::nullopt;
    return Expected("“" + std::string(word) + "”");
  }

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

  bool AtIdentifier(std::size_t ahead = 0) const {
    if (At(TokenKind::kPipeIdentifier, ahead)) return true;
    return At(TokenKind::kWord, ahead) && ReservedWords().count(Peek(ahead).folded) == 0;
  }
  Result<std::string> ParseIdentifier() {
    if (!AtIdentifier()) return Expected("identifier");
    std::string name = Peek().folded;
    Advance();
    return name;
  }
  Result<std::vector<std::string>> ParseNameList() {
    std::vector<std::string> names;
    do {
      ASSIGN_OR_RETURN(std::string name, ParseIdentifier());
      names.push_back(std::move(name));
    } while (AcceptSymbol(","));
    return names;
  }

  // Handlers and blocks.

  // The preposition at `ahead` by the name it is known by, and how many words it takes.
  std::optional<std::pair<std::string_view, std::size_t>> PrepositionAt(std::size_t ahead = 0) const {
    for (const auto& [words, name] : Prepositions()) {
      if (AtWords(words, ahead)) return std::make_pair(name, words.size());
    }
    return std::nullopt;
  }
  // A record's label or a given parameter's: a name and a colon.
  bool AtLabel() const { return (At(TokenKind::kWord) || At(TokenKind::kPipeIdentifier)) && AtSymbol(":", 1); }
  bool AtLabelledParameter(std::size_t ahead) const {
    return PrepositionAt(ahead).has_value() || AtWord("given", ahead);
  }

  // on name of x above y given rounding:r, …: the parameters by preposition,
  // then those given by label.
  std::optional<ScriptError> ParseLabelledParameters(Handler* handler) {
    while (const auto preposition = PrepositionAt()) {
      for (std::size_t i = 0; i < preposition->second; ++i) Advance();
      if (std::find(handler->labels.begin(), handler->labels.end(), preposition->first) != handler->labels.end()) {
        return Error(kErrorSyntax, "The “" + std::string(preposition->first) + "” parameter is specified more than once.");
      }
      handler->labels.emplace_back(preposition->first);
      handler->written_parameters.push_back(Peek().text);
      ASSIGN_OR_RETURN(std::string parameter, ParseIdentifier());
      handler->parameters.push_back(std::move(parameter));
    }
    if (!AcceptWord("given")) return std::nullopt;
    do {
      if (!AtLabel()) return Expected("label");
      handler->labels.push_back(Peek().folded);
      Advance();
      Advance();
      handler->written_parameters.push_back(Peek().text);
      ASSIGN_OR_RETURN(std::string parameter, ParseIdentifier());
      handler->parameters.push_back(std::move(parameter));
    } while (AcceptSymbol(","));
    return std::nullopt;
  }

  Result<Handler> ParseHandler() {
    Advance();  // on, to
    Handler handler;
    handler.written = Peek().text;
    ASSIGN_OR_RETURN(handler.name, ParseIdentifier());
    const bool parenthesized = AtSymbol("(");
    if (AtLabelledParameter(0)) {
      if (auto error = ParseLabelledParameters(&handler)) return std::move(*error);
    } else if (parenthesized || AtSymbol("{")) {
      // on run {input, parameters} takes its arguments as one list.
      const char* close = parenthesized ? ")" : "}";
      Advance();
      while (!AtSymbol(close)) {
        if (!handler.parameters.empty() && !AcceptSymbol(",")) return Expected(std::string("“,” or “") + close + "”");
        handler.written_parameters.push_back(Peek().text);
        ASSIGN_OR_RETURN(std::string parameter, ParseIdentifier());
        handler.parameters.push_back(std::move(parameter));
      }
      Advance();
    } else if (handler.name == "run" && AtIdentifier()) {
      handler.takes_list = true;
      handler.written_parameters.push_back(Peek().text);
      ASSIGN_OR_RETURN(std::string parameter, ParseIdentifier());
      handler.parameters.push_back(std::move(parameter));
    }
    if (!At(TokenKind::kNewline)) return Expected("end of line");
    const std::string closer = "end " + handler.written;
    std::vector<std::string> outer_parameters = std::exchange(parameters_, handler.parameters);
    Result<Block> body = ParseBlock(closer);
    parameters_ = std::move(outer_parameters);
    if (!body.ok()) return std::move(body.error());
    handler.body = std::move(body.value());
    if (!AtWord("end")) return ExpectedClosing(closer);
    if (!AtEndOfLine(1)) {
      if (!AtWord(handler.name, 1) && !(At(TokenKind::kPipeIdentifier, 1) && Peek(1).folded == handler.name)) {
        return ExpectedClosing(closer);
      }
      Advance();
    }
    Advance();
    return handler;
  }

  // Statements up to a line that begins with end, else or on error; `closer`
  // names what should close them, for the error when the script ends first.
  Result<Block> ParseBlock(std::string_view closer) {
    Nesting nesting(&depth_);
    if (auto error = CheckNesting()) return std::move(*error);
    Block block;
    while (true) {
      SkipNewlines();
      if (At(TokenKind::kEndOfScript)) return ExpectedClosing(closer);
      if (AtWord("end") || AtWord("else") || AtPhrase({"on", "error"})) return block;
      ASSIGN_OR_RETURN(std::unique_ptr<Stmt> statement, ParseStatement());
      block.push_back(std::move(statement));
      if (auto error = ExpectEndOfLine()) return std::move(*error);
    }
  }

  // Closes a compound statement: "end" alone or with its own word (or the
  // other one it may take: end considering closes an ignoring block too).
  std::optional<ScriptError> ExpectEnd(std::string_view word, std::string_view alternative = {}) {
    const std::string closer = "end " + std::string(word);
    if (!AtWord("end")) return ExpectedClosing(closer);
    if (!AtEndOfLine(1) && !AtWord(word, 1) && !(!alternative.empty() && AtWord(alternative, 1))) {
      return ExpectedClosing(closer);
    }
    Advance();
    if (!AtEndOfLine()) Advance();
    return std::nullopt;
  }

  // Expected “end repeat” but found “end process”: a block left open, told
  // where the script goes on as if it were closed.
  ScriptError ExpectedClosing(std::string_view closer) const {
    std::string found = Describe(Peek());
    SourceRange range = Peek().range;
    if (AtWord("end") && !AtEndOfLine(1)) {
      found = "“end " + Peek(1).text + "”";
      range.end = Peek(1).range.end;
    }
    ScriptError error = MakeError(kErrorExpectedButFound, "Expected “" + std::string(closer) + "” but found " + found + ".");
    error.range = range;
    return error;
  }

  // Statements.

  // A statement; a line that uses a command this interpreter does not know
  // (or one of the common ones without parameters, like beep, standing
  // alone) becomes one that raises an error saying so when it runs.
  Result<std::unique_ptr<Stmt>> ParseStatement() {
    const std::size_t begin = pos_;
    const std::size_t previous_end = previous_end_;
    if (BareCommandAt(begin)) return UnsupportedStatement(begin);
    Result<std::unique_ptr<Stmt>> statement = ParseKnownStatement();
    if (statement.ok() && (AtEndOfLine() || AtWord("else") || AtWord("end"))) return statement;
    if (!statement.ok() && statement.error().number == kErrorStackOverflow) return statement;
    std::optional<std::size_t> command = UnknownCommandAt(begin);
    if (!command) return statement;
    pos_ = begin;
    previous_end_ = previous_end;
    return UnsupportedStatement(*command);
  }

  // The token that starts a command the language does not have: a name
  // followed directly by what could be its parameter (say "hi", choose file,
  // keystroke "v" using command down).
  bool BareCommandAt(std::size_t begin) const {
    static const std::set<std::string, std::less<>> kBare = {"beep", "activate", "quit", "launch"};
    return tokens_[begin].kind == TokenKind::kWord && kBare.count(tokens_[begin].folded) != 0 &&
           (tokens_[begin + 1].kind == TokenKind::kNewline || tokens_[begin + 1].kind == TokenKind::kEndOfScript);
  }

  std::optional<std::size_t> UnknownCommandAt(std::size_t begin) const {
    std::size_t end = begin;
    while (tokens_[end].kind != TokenKind::kNewline && tokens_[end].kind != TokenKind::kEndOfScript) ++end;
    for (std::size_t i = begin; i + 1 < end; ++i) {
      const Token& name = tokens_[i];
      const Token& next = tokens_[i + 1];
      if (name.kind != TokenKind::kWord || ReservedWords().count(name.folded) != 0) continue;
      const bool operand = next.kind == TokenKind::kString || next.kind == TokenKind::kNumber ||
                           next.kind == TokenKind::kPipeIdentifier ||
                           (next.kind == TokenKind::kSymbol && next.text == "{") ||
                           (next.kind == TokenKind::kWord && ReservedWords().count(next.folded) == 0);
      if (operand) return i;
    }
    return std::nullopt;
  }

  // The statement's range starts at the command, which its error names.
  std::unique_ptr<Stmt> UnsupportedStatement(std::size_t command) {
    auto statement = std::make_unique<Stmt>();
    statement->kind = StmtKind::kUnsupported;
    std::string name;
    // say input: the handler's parameter is no part of the command's name.
    for (std::size_t i = command; tokens_[i].kind == TokenKind::kWord && ReservedWords().count(tokens_[i].folded) == 0 &&
                                  (i == command || !std::ranges::count(parameters_, tokens_[i].folded));
         ++i) {
      name += (name.empty() ? "" : " ") + tokens_[i].text;
    }
    statement->variable = name;
    statement->message = "The command “" + name + "” is not supported on Linux.";
    while (!AtEndOfLine()) Advance();
    statement->range = {tokens_[command].range.begin, previous_end_};
    return statement;
  }

  Result<std::unique_ptr<Stmt>> ParseKnownStatement() {
    Nesting nesting(&depth_);
    if (auto error = CheckNesting()) return std::move(*error);
    auto statement = std::make_unique<Stmt>();
    const std::size_t start = Peek().range.begin;
    const std::string word = At(TokenKind::kWord) ? Peek().folded : std::string();
    const CommandSyntax* set_command =
        AtPhrase({"set", "clipboard", "to"}) || AtPhrase({"set", "eof"}) ? FindCommand() : nullptr;
    if (set_command != nullptr) {
      statement->kind = StmtKind::kExpression;
      ASSIGN_OR_RETURN(statement->value, ParseCommand(*set_command, start));
    } else if (word == "considering" || word == "ignoring") {
      if (auto error = ParseConsidering(statement.get())) return std::move(*error);
    } else if (word == "tell") {
      if (auto error = ParseTell(statement.get())) return std::move(*error);
    } else if (word == "script") {
      // Inside a handler, a new object each time, held by a local of its name.
      ASSIGN_OR_RETURN(statement->value, ParseScriptObject());
      statement->kind = statement->value->name.empty() ? StmtKind::kExpression : StmtKind::kSet;
      if (statement->kind == StmtKind::kSet) {
        statement->target = Node(ExprKind::kVariable, start);
        statement->target->name = statement->value->name;
        statement->target->written = statement->value->written;
      }
    } else if (word == "run" && (AtEndOfLine(1) || AtIdentifier(1))) {
      // run Name, or run alone in a tell block: a script object's top-level statements.
      Advance();
      statement->kind = StmtKind::kExpression;
      statement->value = Node(ExprKind::kCall, start);
      statement->value->name = word;
      statement->value->written = word;
      if (!AtEndOfLine()) {
        ASSIGN_OR_RETURN(statement->value->receiver, ParseReference());
      }
    } else if (word == "set") {
      Advance();
      statement->kind = StmtKind::kSet;
      ASSIGN_OR_RETURN(statement->target, ParseTarget());
      if (auto error = ExpectWord("to")) return std::move(*error);
      ASSIGN_OR_RETURN(statement->value, ParseExpression());
    } else if (word == "copy") {
      Advance();
      statement->kind = StmtKind::kCopy;
      ASSIGN_OR_RETURN(statement->value, ParseExpression());
      if (auto error = ExpectWord("to")) return std::move(*error);
      ASSIGN_OR_RETURN(statement->target, ParseTarget());
    } else if (word == "return") {
      Advance();
      statement->kind = StmtKind::kReturn;
      if (!AtEndOfLine()) {
        ASSIGN_OR_RETURN(statement->value, ParseExpression());
      }
    } else if (word == "if") {
      if (auto error = ParseIf(statement.get())) return std::move(*error);
    } else if (word == "repeat") {
      if (auto error = ParseRepeat(statement.get())) return std::move(*error);
    } else if (word == "exit") {
      Advance();
      if (repeat_depth_ == 0) return Error(kErrorSyntax, "“exit” can only be used inside a “repeat” block.");
      AcceptWord("repeat");
      statement->kind = StmtKind::kExitRepeat;
    } else if (word == "try") {
      if (auto error = ParseTry(statement.get())) return std::move(*error);
    } else if (word == "error") {
      Advance();
      statement->kind = StmtKind::kError;
      if (!AtEndOfLine() && !AtWord("number")) {
        ASSIGN_OR_RETURN(statement->value, ParseExpression());
      }
      if (AcceptWord("number")) {
        ASSIGN_OR_RETURN(statement->number, ParseExpression());
      }
    } else if (word == "log") {
      Advance();
      statement->kind = StmtKind::kLog;
      ASSIGN_OR_RETURN(statement->value, ParseExpression());
    } else if (word == "global" || word == "local") {
      Advance();
      statement->kind = word == "global" ? StmtKind::kGlobal : StmtKind::kLocal;
      ASSIGN_OR_RETURN(statement->names, ParseNameList());
    } else {
      statement->kind = StmtKind::kExpression;
      ASSIGN_OR_RETURN(statement->value, ParseExpression());
    }
    statement->range = {start, previous_end_};
    return statement;
  }

  // What `set` and `copy` may assign to: variables, items and ends of lists,
  // record fields, the delimiters, or a list of these.
  Result<ExprPtr> ParseTarget() {
    const Token& first = Peek();
    ASSIGN_OR_RETURN(ExprPtr target, ParseReference());
    if (!IsTarget(*target)) {
      ScriptError error = MakeError(kErrorSyntax, "Can’t set that. It isn’t a variable or a reference.");
      error.range = SourceRange{first.range.begin, previous_end_};
      return error;
    }
    return target;
  }
  static bool IsTarget(const Expr& target) {
    switch (target.kind) {
      case ExprKind::kVariable:
      case ExprKind::kMyVariable: return true;
      case ExprKind::kElement: return target.selector != Selector::kEvery && target.selector != Selector::kRange;
      case ExprKind::kProperty:
        return target.property == PropertyKind::kField || target.property == PropertyKind::kTextItemDelimiters ||
               target.property == PropertyKind::kContents;
      case ExprKind::kList:
      case ExprKind::kRecord:
        return std::all_of(target.children.begin(), target.children.end(),
                           [](const ExprPtr& child) { return IsTarget(*child); });
      default: return false;
    }
  }

  std::optional<ScriptError> ParseIf(Stmt* statement) {
    Advance();
    statement->kind = StmtKind::kIf;
    IfBranch branch;
    ASSIGN_OR_RETURN(branch.condition, ParseExpression());
    const bool then = AcceptWord("then");
    if (then && !At(TokenKind::kNewline)) {
      // The one-line form: if x then statement.
      ASSIGN_OR_RETURN(std::unique_ptr<Stmt> body, ParseStatement());
      branch.body.push_back(std::move(body));
      statement->branches.push_back(std::move(branch));
      return std::nullopt;
    }
    if (!At(TokenKind::kNewline)) return Expected("“then”");
    ASSIGN_OR_RETURN(branch.body, ParseBlock("end if"));
    statement->branches.push_back(std::move(branch));
    while (AcceptWord("else")) {
      IfBranch next;
      const bool else_if = AcceptWord("if");
      if (else_if) {
        ASSIGN_OR_RETURN(next.condition, ParseExpression());
        AcceptWord("then");
      }
      if (!At(TokenKind::kNewline)) return Expected("end of line");
      ASSIGN_OR_RETURN(next.body, ParseBlock("end if"));
      statement->branches.push_back(std::move(next));
      if (!else_if) break;
    }
    return ExpectEnd("if");
  }

  std::optional<ScriptError> ParseRepeat(Stmt* statement) {
    Advance();
    statement->kind = StmtKind::kRepeat;
    if (At(TokenKind::kNewline)) {
      statement->repeat = RepeatKind::kForever;
    } else if (AtWord("while") || AtWord("until")) {
      statement->repeat = AtWord("while") ? RepeatKind::kWhile : RepeatKind::kUntil;
      Advance();
      ASSIGN_OR_RETURN(statement->value, ParseExpression());
    } else if (AcceptWord("with")) {
      ASSIGN_OR_RETURN(statement->variable, ParseIdentifier());
      if (AcceptWord("from")) {
        statement->repeat = RepeatKind::kFromTo;
        ASSIGN_OR_RETURN(statement->value, ParseExpression());
        if (auto error = ExpectWord("to")) return error;
        ASSIGN_OR_RETURN(statement->limit, ParseExpression());
        if (AcceptWord("by")) {
          ASSIGN_OR_RETURN(statement->number, ParseExpression());
        }
      } else if (AcceptWord("in")) {
        statement->repeat = RepeatKind::kInList;
        ASSIGN_OR_RETURN(statement->value, ParseExpression());
      } else {
        return Expected("“from” or “in”");
      }
    } else {
      statement->repeat = RepeatKind::kTimes;
      ASSIGN_OR_RETURN(statement->value, ParseExpression());
      if (auto error = ExpectWord("times")) return error;
    }
    if (!At(TokenKind::kNewline)) return Expected("end of line");
    ++repeat_depth_;
    Result<Block> body = ParseBlock("end repeat");
    --repeat_depth_;
    if (!body.ok()) return std::move(body.error());
    statement->body = std::move(body.value());
    return ExpectEnd("repeat");
  }

  // considering case … end considering; ignoring white space and
  // punctuation but considering case … end ignoring.
  std::optional<ScriptError> ParseConsidering(Stmt* statement) {
    statement->kind = StmtKind::kConsidering;
    bool considered = AtWord("considering");
    const bool opened_by_considering = considered;
    Advance();
    while (true) {
      static const std::vector<std::pair<std::vector<std::string_view>, std::optional<TextAttribute>>> kAttributes = {
          {{"case"}, TextAttribute::kCase},
          {{"white", "space"}, TextAttribute::kWhiteSpace},
          {{"punctuation"}, TextAttribute::kPunctuation},
          {{"hyphens"}, TextAttribute::kHyphens},
          {{"diacriticals"}, TextAttribute::kDiacriticals},
          {{"numeric", "strings"}, TextAttribute::kNumericStrings},
          // Accepted and of no effect here, as they are on the Mac for text.
          {{"expansion"}, std::nullopt},
          {{"application", "responses"}, std::nullopt},
      };
      bool found = false;
      for (const auto& [words, attribute] : kAttributes) {
        if (!AtWords(words)) continue;
        for (std::size_t i = 0; i < words.size(); ++i) Advance();
        if (attribute) statement->attributes.emplace_back(*attribute, considered);
        found = true;
        break;
      }
      if (!found) return Expected("attribute");
      if (AcceptSymbol(",") || AcceptWord("and")) continue;
      if (AcceptWord("but")) {
        if (!AtWord("considering") && !AtWord("ignoring")) return Expected("“considering” or “ignoring”");
        considered = AtWord("considering");
        Advance();
        continue;
      }
      break;
    }
    if (!At(TokenKind::kNewline)) return Expected("end of line");
    ASSIGN_OR_RETURN(statement->body, ParseBlock(opened_by_considering ? "end considering" : "end ignoring"));
    return opened_by_considering ? ExpectEnd("considering", "ignoring") : ExpectEnd("ignoring", "considering");
  }

  bool AtWords(const std::vector<std::string_view>& words, std::size_t ahead = 0) const {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (!AtWord(words[i], ahead + i)) return false;
    }
    return true;
  }

  // tell me to …, tell me … end tell: the script itself; tell Name …: a
  // script object. Anything else it might talk to is an application, which cannot be had here: its block is
  // skipped unread (it is written in that application's terms) and raises an
  // error when it runs.
  std::optional<ScriptError> ParseTell(Stmt* statement) {
    Advance();
    const bool value = !AtWord("application") && !AtWord("app") && !AtWord("me");
    if (value) {
      ASSIGN_OR_RETURN(statement->value, ParseReference());
    }
    if (value || AcceptWord("me")) {
      statement->kind = StmtKind::kTell;
      // Within, a specifier without an owner is about what is told.
      if (value) ++tell_depth_;
      const std::optional<ScriptError> error = ParseTellBody(statement);
      if (value) --tell_depth_;
      return error;
    }
    statement->kind = StmtKind::kTellApplication;
    AcceptWord("application") || AcceptWord("app");
    AcceptWord("id");
    ASSIGN_OR_RETURN(statement->value, ParseReference());
    if (AcceptWord("to")) {
      while (!AtEndOfLine()) Advance();
      return std::nullopt;
    }
    if (!At(TokenKind::kNewline)) return Expected("“to” or end of line");
    // Lines are skipped up to the end tell that closes this block; a tell
    // without "to" on its line opens another.
    int depth = 0;
    while (!At(TokenKind::kEndOfScript)) {
      SkipNewlines();
      if (AtPhrase({"end", "tell"})) {
        if (depth-- == 0) {
          Advance();
          Advance();
          return std::nullopt;
        }
      } else if (AtWord("tell")) {
        bool one_line = false;
        for (std::size_t ahead = 1; !At(TokenKind::kNewline, ahead) && !At(TokenKind::kEndOfScript, ahead); ++ahead) {
          one_line = one_line || AtWord("to", ahead);
        }
        if (!one_line) ++depth;
      }
      while (!AtEndOfLine()) Advance();
    }
    return Expected("“end tell”");
  }

  std::optional<ScriptError> ParseTellBody(Stmt* statement) {
    if (AcceptWord("to")) {
      ASSIGN_OR_RETURN(std::unique_ptr<Stmt> body, ParseStatement());
      statement->body.push_back(std::move(body));
      return std::nullopt;
    }
    if (!At(TokenKind::kNewline)) return Expected("“to” or end of line");
    ASSIGN_OR_RETURN(statement->body, ParseBlock("end tell"));
    return ExpectEnd("tell");
  }

  // The command whose words start here, if any. A command with a required
  // parameter only counts when something that can be one follows, so a
  // variable may still be called `read`; `path to` needs one of its folders.
  const CommandSyntax* FindCommand() const {
    for (const CommandSyntax& syntax : Commands()) {
      if (!AtWords(syntax.words)) continue;
      const std::size_t after = syntax.words.size();
      if (syntax.direct == DirectParameter::kRequired && !CanStartOperand(after)) continue;
      if (syntax.words.front() == "path" && !KeywordAt(syntax, after)) continue;
      return &syntax;
    }
    return nullptr;
  }

  bool CanStartOperand(std::size_t ahead) const {
    static const std::set<std::string, std::less<>> kConnectors = {
        "to",     "of",      "in",     "and",      "or",   "then",   "is",     "isn't",  "as",    "else",
        "equals", "contains", "does",  "doesn't",  "thru", "through", "by",    "from",   "with",  "without",
        "mod",    "div",     "begins", "ends",     "starts", "comes", "given", "but"};
    const Token& token = Peek(ahead);
    switch (token.kind) {
      case TokenKind::kString:
      case TokenKind::kNumber:
      case TokenKind::kPipeIdentifier:
      case TokenKind::kChevron: return true;
      case TokenKind::kSymbol: return token.text == "(" || token.text == "{" || token.text == "-";
      case TokenKind::kWord: return kConnectors.count(token.folded) == 0;
      default: return false;
    }
  }

  static std::vector<std::string_view> Split(std::string_view phrase) {
    std::vector<std::string_view> words;
    while (!phrase.empty()) {
      const std::size_t space = phrase.find(' ');
      words.push_back(phrase.substr(0, space));
      phrase = space == std::string_view::npos ? std::string_view() : phrase.substr(space + 1);
    }
    return words;
  }

  const std::string_view* KeywordAt(const CommandSyntax& syntax, std::size_t ahead = 0) const {
    for (const std::string_view& keyword : syntax.keywords) {
      if (AtWords(Split(keyword), ahead)) return &keyword;
    }
    return nullptr;
  }
  const std::string_view* FlagAt(const CommandSyntax& syntax, std::size_t ahead = 0) const {
    const std::string_view* found = nullptr;
    for (const std::string_view& flag : syntax.flags) {
      if (AtWords(Split(flag), ahead)) found = &flag;
    }
    return found;
  }
  const std::string_view* LabelAt(const CommandSyntax& syntax) const {
    const std::string_view* best = nullptr;
    for (const std::string_view& label : syntax.labels) {
      if (AtWords(Split(label)) && (best == nullptr || label.size() > best->size())) best = &label;
    }
    return best;
  }
  bool AtCommandEnd() const {
    return AtEndOfLine() || AtSymbol(")") || AtSymbol(",") || AtSymbol("}") || AtWord("then") || AtWord("else");
  }

  Result<ExprPtr> ParseCommandValue(const CommandSyntax& syntax) {
    if (const std::string_view* keyword = KeywordAt(syntax)) {
      for (std::size_t i = 0; i < Split(*keyword).size(); ++i) Advance();
      auto node = std::make_unique<Expr>();
      node->kind = ExprKind::kLiteral;
      node->range = {previous_end_, previous_end_};
      // Keywords are string literals in the command table.
      node->literal = Value(Constant{keyword->data(), 0, "constant"});
      return node;
    }
    if (At(TokenKind::kChevron)) {
      auto node = std::make_unique<Expr>();
      node->kind = ExprKind::kLiteral;
      node->range = Peek().range;
      // Only «class utf8» and the like are met here, all of them text.
      node->literal = Value(Constant{"text", 0, "class"});
      Advance();
      return node;
    }
    return ParseExpression();
  }

  // A command: its words, its direct parameter, then labelled parameters
  // and `with`/`without` flags in any order.
  Result<ExprPtr> ParseCommand(const CommandSyntax& syntax, std::size_t start) {
    for (std::size_t i = 0; i < syntax.words.size(); ++i) Advance();
    ExprPtr node = Node(ExprKind::kCommand, start);
    for (std::string_view word : syntax.words) node->name += (node->name.empty() ? "" : " ") + std::string(word);
    const bool saved = as_is_parameter_;
    as_is_parameter_ = std::find(syntax.labels.begin(), syntax.labels.end(), "as") != syntax.labels.end();
    auto restore = [&](auto result) {
      as_is_parameter_ = saved;
      return result;
    };
    if (syntax.direct != DirectParameter::kNone && !AtCommandEnd() && LabelAt(syntax) == nullptr &&
        !AtWord("with") && !AtWord("without")) {
      Result<ExprPtr> direct = ParseCommandValue(syntax);
      if (!direct.ok()) return restore(std::move(direct));
      node->labels.emplace_back();
      node->children.push_back(std::move(direct.value()));
    } else if (syntax.direct == DirectParameter::kRequired) {
      return restore(Result<ExprPtr>(Expected("expression")));
    }
    while (!AtCommandEnd()) {
      if (const std::string_view* label = LabelAt(syntax)) {
        for (std::size_t i = 0; i < Split(*label).size(); ++i) Advance();
        Result<ExprPtr> value = ParseCommandValue(syntax);
        if (!value.ok()) return restore(std::move(value));
        node->labels.emplace_back(*label);
        node->children.push_back(std::move(value.value()));
        continue;
      }
      if (!AtWord("with") && !AtWord("without")) break;
      // A flag this command lacks is left to the command around it, as in
      // `open for access POSIX file p with write permission`.
      if (FlagAt(syntax, 1) == nullptr) break;
      const bool on = AtWord("with");
      Advance();
      do {
        const std::string_view* flag = FlagAt(syntax);
        if (flag == nullptr) return restore(Result<ExprPtr>(Expected("parameter name")));
        for (std::size_t i = 0; i < Split(*flag).size(); ++i) Advance();
        auto literal = std::make_unique<Expr>();
        literal->kind = ExprKind::kLiteral;
        literal->literal = Value(on);
        node->labels.emplace_back(*flag);
        node->children.push_back(std::move(literal));
      } while (AcceptWord("and") || AcceptSymbol(","));
    }
    node->range.end = previous_end_;
    return restore(Result<ExprPtr>(std::move(node)));
  }

  std::optional<ScriptError> ParseTry(Stmt* statement) {
    Advance();
    statement->kind = StmtKind::kTry;
    if (!At(TokenKind::kNewline)) return Expected("end of line");
    ASSIGN_OR_RETURN(statement->body, ParseBlock("end try"));
    if (AcceptPhrase({"on", "error"})) {
      if (AtIdentifier()) {
        ASSIGN_OR_RETURN(statement->variable, ParseIdentifier());
      }
      if (AcceptWord("number")) {
        ASSIGN_OR_RETURN(statement->number_variable, ParseIdentifier());
      }
      if (!At(TokenKind::kNewline)) return Expected("end of line");
      ASSIGN_OR_RETURN(statement->handler_body, ParseBlock("end try"));
    }
    return ExpectEnd("try", "error");
  }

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

  Result<ExprPtr> ParseExpression() {
    Nesting nesting(&depth_);
    if (auto error = CheckNesting()) return std::move(*error);
    return ParseSubExpression(kLoosest);
  }

  // An expression of the operators that bind more tightly than `limit`, by
  // precedence climbing: an operator's right operand takes the operators that
  // bind more tightly than it (or as tightly, where it groups to the right).
  Result<ExprPtr> ParseSubExpression(int limit) {
    ASSIGN_OR_RETURN(ExprPtr left, ParseOperand(limit));
    // After an operator only one as loose or looser may follow: a tighter one
    // went to its right operand. A coercion has no right operand, so the
    // ceiling keeps the rule for it: "x as text & y" is an error.
    int ceiling = kSignLevel;
    while (const Operator* found = PeekOperator()) {
      if (found->precedence <= limit || found->precedence > ceiling) break;
      ceiling = found->precedence;
      for (std::size_t i = 0; i < found->words.size(); ++i) Advance();
      if (found->kind == ExprKind::kCoerce) {
        ASSIGN_OR_RETURN(const TypeClass type, ParseClassName());
        ExprPtr node = Node(ExprKind::kCoerce, left->range.begin);
        node->type = type;
        node->children.push_back(std::move(left));
        left = std::move(node);
        continue;
      }
      std::optional<Nesting> nesting;
      if (found->right_associative) {
        nesting.emplace(&depth_);
        if (auto error = CheckNesting()) return std::move(*error);
      }
      ASSIGN_OR_RETURN(ExprPtr right,
                       ParseSubExpression(found->right_associative ? found->precedence - 1 : found->precedence));
      left = Combine(found->kind, std::move(left), std::move(right));
      if (found->kind == ExprKind::kBinary) left->op = found->op;
    }
    return left;
  }

  // An operand, after any prefix operator: not, or a sign. "not" is only
  // taken where an operand may be a comparison: "x = not y" is refused.
  Result<ExprPtr> ParseOperand(int limit) {
    const bool negation = AtWord("not") && limit < kNotLevel;
    if (!negation && !AtSymbol("-") && !AtSymbol("+")) return ParseReference();
    Nesting nesting(&depth_);
    if (auto error = CheckNesting()) return std::move(*error);
    const std::size_t start = Peek().range.begin;
    const bool plus = AtSymbol("+");
    Advance();
    ASSIGN_OR_RETURN(ExprPtr operand, ParseSubExpression((negation ? kNotLevel : kSignLevel) - 1));
    if (plus) return operand;
    ExprPtr node = Node(negation ? ExprKind::kNot : ExprKind::kNegate, start);
    node->children.push_back(std::move(operand));
    return node;
  }

  // The operator at the current token, if any.
  const Operator* PeekOperator() const {
    for (const Operator& candidate : Operators()) {
      if (candidate.kind == ExprKind::kCoerce && as_is_parameter_) continue;
      bool match = true;
      for (std::size_t i = 0; i < candidate.words.size() && match; ++i) {
        match = AtWord(candidate.words[i], i) || AtSymbol(candidate.words[i], i);
      }
      if (match) return &candidate;
    }
    return nullptr;
  }

  // The class after "as".
  Result<TypeClass> ParseClassName() {
    if (AcceptWord("text") || AcceptWord("string") || AcceptPhrase({"unicode", "text"})) return TypeClass::kText;
    if (At(TokenKind::kChevron) && (Peek().folded == "class utf8" || Peek().folded == "class utxt")) {
      Advance();
      return TypeClass::kText;
    }
    static const std::pair<std::string_view, TypeClass> kClasses[] = {
        {"integer", TypeClass::kInteger}, {"real", TypeClass::kReal},       {"number", TypeClass::kNumber},
        {"list", TypeClass::kList},       {"boolean", TypeClass::kBoolean}, {"record", TypeClass::kRecord},
    };
    for (const auto& [name, type] : kClasses) {
      if (AcceptWord(name)) return type;
    }
    return Expected("class name");
  }

  // A primary and what follows it with 's: x's length, AppleScript's text item delimiters.
  Result<ExprPtr> ParseReference(bool index_position = false) {
    ASSIGN_OR_RETURN(ExprPtr value, ParsePrimary(index_position));
    while (At(TokenKind::kPossessive)) {
      Advance();
      ASSIGN_OR_RETURN(value, ParseSpecifier(std::move(value)));
    }
    return value;
  }

  // An index after an element word: a primary or a negated one (item -1 of x).
  Result<ExprPtr> ParseIndex() {
    if (!AtSymbol("-")) return ParseReference(true);
    const std::size_t start = Peek().range.begin;
    Advance();
    ASSIGN_OR_RETURN(ExprPtr operand, ParseReference(true));
    ExprPtr node = Node(ExprKind::kNegate, start);
    node->children.push_back(std::move(operand));
    return node;
  }

  std::optional<ElementWord> PeekElementWord() const {
    const std::string& word = Peek().folded;
    if (!At(TokenKind::kWord)) return std::nullopt;
    if (word == "text" && (AtWord("item", 1) || AtWord("items", 1))) {
      return ElementWord{ElementClass::kTextItem, AtWord("items", 1)};
    }
    if (word == "text") return ElementWord{ElementClass::kText, false};
    if (word == "character" || word == "characters") return ElementWord{ElementClass::kCharacter, word.back() == 's'};
    if (word == "word" || word == "words") return ElementWord{ElementClass::kWord, word.back() == 's'};
    if (word == "paragraph" || word == "paragraphs") return ElementWord{ElementClass::kParagraph, word.back() == 's'};
    if (word == "item" || word == "items") return ElementWord{ElementClass::kItem, word.back() == 's'};
    return ClassElementWord();
  }
  // A list's items of one class: integer 1 of l, reals of l, every string of l.
  std::optional<ElementWord> ClassElementWord(std::size_t ahead = 0) const {
    static const std::pair<std::string_view, ElementClass> kClasses[] = {
        {"integer", ElementClass::kInteger}, {"real", ElementClass::kReal},     {"string", ElementClass::kString},
        {"text", ElementClass::kString},     {"list", ElementClass::kList},     {"record", ElementClass::kRecord},
        {"boolean", ElementClass::kBoolean},
    };
    if (!At(TokenKind::kWord, ahead)) return std::nullopt;
    const std::string& word = Peek(ahead).folded;
    for (const auto& [name, element] : kClasses) {
      if (word == name) return ElementWord{element, false};
      if (word.size() == name.size() + 1 && word.starts_with(name) && word.back() == 's') return ElementWord{element, true};
    }
    return std::nullopt;
  }
  void AdvanceElementWord(const ElementWord& element) {
    Advance();
    if (element.element == ElementClass::kTextItem) Advance();
  }

  // The owner of a specifier: after "of" (or "in") when it was not given by 's.
  Result<ExprPtr> ParseOwner(ExprPtr owner) {
    if (owner) return owner;
    if (!AcceptWord("of") && !AcceptWord("in")) {
      if (tell_depth_ > 0) return Node(ExprKind::kIt, previous_end_);
      return Expected("“of”");
    }
    return ParseReference();
  }

  // What can stand before "of": properties, elements, ordinals, record labels.
  // With `owner` given (x's …) no "of" follows.
  Result<ExprPtr> ParseSpecifier(ExprPtr owner) {
    Nesting nesting(&depth_);
    if (auto error = CheckNesting()) return std::move(*error);
    const std::size_t start = owner ? owner->range.begin : Peek().range.begin;
    const std::string word = At(TokenKind::kWord) || At(TokenKind::kPipeIdentifier) ? Peek().folded : std::string();

    std::optional<PropertyKind> property;
    if (AcceptPhrase({"text", "item", "delimiters"})) {
      property = PropertyKind::kTextItemDelimiters;
      // Without an owner they are AppleScript's.
      if (!owner && !AtWord("of") && !AtWord("in")) owner = Node(ExprKind::kAppleScript, start);
    } else if (word == "length" || word == "count" || (word == "number" && owner == nullptr)) {
      Advance();
      property = PropertyKind::kLength;
      if (word == "count" && owner == nullptr && !AtWord("of") && !AtWord("in")) {
        // The command form: count x, count items of x.
        ASSIGN_OR_RETURN(ExprPtr operand, ParseReference());
        return PropertyNode(PropertyKind::kLength, std::move(operand), start);
      }
    } else if (word == "rest" || word == "reverse" || word == "contents") {
      Advance();
      property = word == "rest"      ? PropertyKind::kRest
                 : word == "reverse" ? PropertyKind::kReverse
                                     : PropertyKind::kContents;
    } else if (AcceptPhrase({"quoted", "form"})) {
      property = PropertyKind::kQuotedForm;
    } else if (AcceptPhrase({"posix", "path"})) {
      property = PropertyKind::kPosixPath;
    } else if ((word == "id" || word == "class") && (owner || AtWord("of", 1) || AtWord("in", 1))) {
      Advance();
      property = word == "id" ? PropertyKind::kId : PropertyKind::kClass;
    }
    if (property) {
      ASSIGN_OR_RETURN(ExprPtr target, ParseOwner(std::move(owner)));
      return PropertyNode(*property, std::move(target), start);
    }
    if (const std::vector<std::string_view>* phrase = FieldPhraseAt()) {
      ExprPtr node = Node(ExprKind::kProperty, start);
      node->property = PropertyKind::kField;
      for (std::string_view part : *phrase) node->name += (node->name.empty() ? "" : " ") + std::string(part);
      node->written = node->name;
      for (std::size_t i = 0; i < phrase->size(); ++i) Advance();
      ASSIGN_OR_RETURN(ExprPtr target, ParseOwner(std::move(owner)));
      node->children.push_back(std::move(target));
      node->range.end = previous_end_;
      return node;
    }

    if (word == "beginning" || (word == "end" && (owner || AtWord("of", 1)))) {
      Advance();
      ExprPtr node = Node(ExprKind::kElement, start);
      node->element = ElementClass::kItem;
      node->selector = word == "end" ? Selector::kEnd : Selector::kBeginning;
      ASSIGN_OR_RETURN(ExprPtr container, ParseOwner(std::move(owner)));
      node->children.push_back(std::move(container));
      node->range.end = previous_end_;
      return node;
    }

    std::optional<long> ordinal = OrdinalIndex(word);
    const bool every = word == "every";
    if (ordinal || every) Advance();
    const std::optional<ElementWord> element = PeekElementWord();
    if (element) {
      AdvanceElementWord(*element);
      return ParseElement(*element, ordinal, every, std::move(owner), start);
    }
    if (ordinal || every) return Expected("class name");

    if (!AtIdentifier()) return Expected(owner ? "property or element" : "expression");
    if (owner && AtSymbol("(", 1)) {
      // x's f(): the handler of a script object.
      ASSIGN_OR_RETURN(ExprPtr call, ParseNameUse(ExprKind::kVariable, Peek().range.begin));
      call->receiver = std::move(owner);
      call->range.begin = start;
      return call;
    }
    // A record's label: name of r, r's name.
    ExprPtr node = Node(ExprKind::kProperty, start);
    node->property = PropertyKind::kField;
    node->name = Peek().folded;
    node->written = Peek().text;
    Advance();
    ASSIGN_OR_RETURN(ExprPtr target, ParseOwner(std::move(owner)));
    node->children.push_back(std::move(target));
    node->range.end = previous_end_;
    return node;
  }

  ExprPtr PropertyNode(PropertyKind property, ExprPtr target, std::size_t start) const {
    ExprPtr node = Node(ExprKind::kProperty, start);
    node->property = property;
    node->children.push_back(std::move(target));
    return node;
  }

  Result<ExprPtr> ParseElement(const ElementWord& element, std::optional<long> ordinal, bool every, ExprPtr owner,
                               std::size_t start) {
    ExprPtr node = Node(ExprKind::kElement, start);
    node->element = element.element;
    std::vector<ExprPtr> indexes;
    // Text is taken by range (text 2 thru 4 of t); every text of l and text 1
    // of l are a list's items of that class.
    if (element.element == ElementClass::kText && AcceptWord("from")) return ParseTextSpan(std::move(node), std::move(owner));
    if (element.element == ElementClass::kText && (ordinal || every)) node->element = ElementClass::kString;
    if (ordinal) {
      node->selector = Selector::kIndex;
      auto index = std::make_unique<Expr>();
      index->kind = ExprKind::kLiteral;
      index->literal = Value(static_cast<Integer>(*ordinal));
      indexes.push_back(std::move(index));
    } else if (every || (element.plural && (AtWord("of") || AtWord("in") || owner || OwnerIsTold()))) {
      node->selector = Selector::kEvery;
    } else if (element.element == ElementClass::kText && (AtWord("of") || AtWord("in"))) {
      return Expected("number");
    } else {
      ASSIGN_OR_RETURN(ExprPtr first, ParseIndex());
      indexes.push_back(std::move(first));
      node->selector = Selector::kIndex;
      if (AcceptWord("thru") || AcceptWord("through")) {
        ASSIGN_OR_RETURN(ExprPtr last, ParseIndex());
        indexes.push_back(std::move(last));
        node->selector = Selector::kRange;
      } else if (element.plural) {
        return Expected("“thru”");
      } else if (element.element == ElementClass::kText) {
        node->element = ElementClass::kString;
      }
    }
    ASSIGN_OR_RETURN(ExprPtr container, ParseOwner(std::move(owner)));
    node->children.push_back(std::move(container));
    for (ExprPtr& index : indexes) node->children.push_back(std::move(index));
    node->range.end = previous_end_;
    if (node->selector == Selector::kEvery && (AtWord("whose") || AtWord("where"))) return ParseFilter(std::move(node));
    return node;
  }

  // every word of t whose it begins with "a": read whole, so that the error
  // it raises can show it.
  Result<ExprPtr> ParseFilter(ExprPtr elements) {
    Advance();
    const std::size_t condition_start = Peek().range.begin;
    ASSIGN_OR_RETURN(ExprPtr condition, ParseExpression());
    ExprPtr node = Node(ExprKind::kFilter, elements->range.begin);
    node->element = elements->element;
    node->written = std::string(source_.substr(condition_start, previous_end_ - condition_start));
    node->children.push_back(std::move(elements->children[0]));
    return node;
  }

  // words alone in a tell block: every word of what is told (but words 2 thru 3 takes indexes).
  bool OwnerIsTold() const {
    return tell_depth_ > 0 && !At(TokenKind::kNumber) && !AtSymbol("-") && !AtSymbol("(") && !AtIdentifier();
  }

  // text from character 3 to word 2 of t: the text from the start of the
  // first to the end of the last; a bare number counts characters.
  Result<ExprPtr> ParseTextSpan(ExprPtr node, ExprPtr owner) {
    node->selector = Selector::kSpan;
    std::vector<ExprPtr> bounds;
    for (int bound = 0; bound < 2; ++bound) {
      if (bound == 1) {
        if (auto error = ExpectWord("to")) return std::move(*error);
      }
      if (std::optional<ElementWord> element = PeekElementWord();
          element && (element->element == ElementClass::kCharacter || element->element == ElementClass::kWord ||
                      element->element == ElementClass::kParagraph)) {
        node->span_element = element->element;
        AdvanceElementWord(*element);
      }
      ASSIGN_OR_RETURN(ExprPtr index, ParseIndex());
      bounds.push_back(std::move(index));
    }
    ASSIGN_OR_RETURN(ExprPtr container, ParseOwner(std::move(owner)));
    node->children.push_back(std::move(container));
    for (ExprPtr& bound : bounds) node->children.push_back(std::move(bound));
    node->range.end = previous_end_;
    return node;
  }

  Result<ExprPtr> ParsePrimary(bool index_position) {
    Nesting nesting(&depth_);
    if (auto error = CheckNesting()) return std::move(*error);
    const Token& token = Peek();
    const std::size_t start = token.range.begin;
    switch (token.kind) {
      case TokenKind::kNumber: return Literal(NumberLiteral(token.text));
      case TokenKind::kString: return Literal(MakeText(token.text));
      case TokenKind::kSymbol:
        if (token.text == "(") {
          Advance();
          const bool saved = std::exchange(as_is_parameter_, false);
          Result<ExprPtr> parsed = ParseExpression();
          as_is_parameter_ = saved;
          if (!parsed.ok()) return std::move(parsed.error());
          ExprPtr inner = std::move(parsed.value());
          if (!AcceptSymbol(")")) return Expected("“)”");
          inner->range = {start, previous_end_};
          return inner;
        }
        if (token.text == "{") return ParseListOrRecord();
        return Expected("expression");
      case TokenKind::kPipeIdentifier:
      case TokenKind::kWord: break;
      default: return Expected("expression");
    }

    const std::string& word = token.folded;
    if (token.kind == TokenKind::kWord) {
      if (word == "true" || word == "false") return Literal(Value(word == "true"));
      if (AtPhrase({"missing", "value"})) {
        Advance();
        return Literal(Value(MissingValue{}));
      }
      if (word == "return") return Literal(MakeText("\r"));
      if (word == "linefeed") return Literal(MakeText("\n"));
      if (word == "tab") return Literal(MakeText("\t"));
      if (word == "space") return Literal(MakeText(" "));
      if (word == "quote") return Literal(MakeText("\""));
      if (word == "pi") return Literal(Value(std::numbers::pi));
      if (word == "applescript") {
        Advance();
        return Node(ExprKind::kAppleScript, start);
      }
      if (word == "me") {
        Advance();
        return Node(ExprKind::kMe, start);
      }
      if (word == "it" || word == "its") {
        Advance();
        ExprPtr it = Node(ExprKind::kIt, start);
        if (word == "it") return it;
        return ParseSpecifier(std::move(it));
      }
      if (word == "my") {
        Advance();
        if (!AtIdentifier()) return ParseSpecifier(Node(ExprKind::kAppleScript, start));
        return ParseNameUse(ExprKind::kMyVariable, start);
      }
      if (AtPhrase({"do", "shell", "script"})) return ParseShellScript(start);
      if (word == "offset") return ParseOffset(start);
      if (FieldPhraseAt() != nullptr || AtPhrase({"posix", "path"})) return ParseSpecifier(nullptr);
      if (ClassElementWord() && (At(TokenKind::kNumber, 1) || AtSymbol("-", 1))) return ParseSpecifier(nullptr);
      if (const CommandSyntax* command = FindCommand()) return ParseCommand(*command, start);
      if (std::optional<Value> constant = ConstantAt()) return Literal(std::move(*constant));
      if (ReservedWords().count(word) != 0 && !(word == "number" && !AtWord("of", 1))) {
        return ParseSpecifier(nullptr);
      }
    }
    if (labelled_handlers_.count(word) != 0 && (AtLabelledParameter(1) || AtWord("with", 1) || AtWord("without", 1))) {
      return ParseLabelledCall(start);
    }
    // A record's label: name of r.
    if (!index_position && AtWord("of", 1)) return ParseSpecifier(nullptr);
    return ParseNameUse(ExprKind::kVariable, start);
  }

  // trim of x, wrap around x given width:4 with padding: the arguments of a
  // handler that takes them by label; `with a` gives a the value true,
  // `without a` false.
  Result<ExprPtr> ParseLabelledCall(std::size_t start) {
    ExprPtr node = Node(ExprKind::kCall, start);
    node->name = Peek().folded;
    node->written = Peek().text;
    Advance();
    auto add = [&](std::string label, ExprPtr value) {
      node->labels.push_back(std::move(label));
      node->children.push_back(std::move(value));
    };
    while (const auto preposition = PrepositionAt()) {
      for (std::size_t i = 0; i < preposition->second; ++i) Advance();
      ASSIGN_OR_RETURN(ExprPtr value, ParseExpression());
      add(std::string(preposition->first), std::move(value));
    }
    while (true) {
      if (AcceptWord("given")) {
        do {
          if (!AtLabel()) return Expected("label");
          std::string label = Peek().folded;
          Advance();
          Advance();
          ASSIGN_OR_RETURN(ExprPtr value, ParseExpression());
          add(std::move(label), std::move(value));
        } while (AcceptSymbol(","));
      } else if (AtWord("with") || AtWord("without")) {
        const bool on = AtWord("with");
        Advance();
        do {
          if (!AtIdentifier()) return Expected("label");
          std::string label = Peek().folded;
          const std::size_t at = Peek().range.begin;
          Advance();
          ExprPtr value = Node(ExprKind::kLiteral, at);
          value->literal = Value(on);
          add(std::move(label), std::move(value));
        } while (AcceptWord("and") || AcceptSymbol(","));
      } else {
        break;
      }
    }
    node->range.end = previous_end_;
    return node;
  }


  // The labels of several words that dialogs answer with, and the texts of
  // a date, read like a record's fields.
  const std::vector<std::string_view>* FieldPhraseAt() const {
    static const std::vector<std::vector<std::string_view>> kPhrases = {
        {"short", "date", "string"}, {"date", "string"}, {"time", "string"},
        {"button", "returned"},      {"text", "returned"}, {"gave", "up"}};
    for (const auto& phrase : kPhrases) {
      if (AtWords(phrase)) return &phrase;
    }
    return nullptr;
  }

  // Class names standing alone (class of x is text), months and weekdays,
  // and the lengths of time dates are counted in.
  std::optional<Value> ConstantAt() const {
    static constexpr const char* kClasses[] = {"text",    "integer", "real",  "number", "list",  "record",
                                               "boolean", "date",    "class", "script", "file",  "alias"};
    const std::string& word = Peek().folded;
    if (AtValueEnd(1)) {
      if (word == "string") return Value(Constant{"text"});
      for (const char* name : kClasses) {
        if (word == name) return Value(Constant{name});
      }
    }
    if (AtWord("of", 1)) return std::nullopt;
    if (std::optional<Constant> constant = DateConstant(word)) return Value(*constant);
    static const std::vector<std::pair<std::string_view, Integer>> kSpans = {
        {"minutes", 60}, {"hours", 3600}, {"days", 86400}, {"weeks", 604800}};
    for (const auto& [name, seconds] : kSpans) {
      if (word == name) return Value(seconds);
    }
    return std::nullopt;
  }
  bool AtValueEnd(std::size_t ahead) const {
    static const std::set<std::string, std::less<>> kFollowers = {"then", "and", "or", "is", "isn't", "else",
                                                                   "equals", "contains", "does", "doesn't", "as"};
    const Token& token = Peek(ahead);
    if (token.kind == TokenKind::kNewline || token.kind == TokenKind::kEndOfScript) return true;
    if (token.kind == TokenKind::kSymbol) return token.text != "(" && token.text != "{" && token.text != "-";
    return token.kind == TokenKind::kWord && kFollowers.count(token.folded) != 0;
  }

  // A variable, or a call when an argument list follows.
  Result<ExprPtr> ParseNameUse(ExprKind kind, std::size_t start) {
    if (!AtIdentifier()) return Expected("expression");
    const std::string name = Peek().folded;
    const std::string written = Peek().text;
    Advance();
    if (!AcceptSymbol("(")) {
      ExprPtr node = Node(kind, start);
      node->name = name;
      node->written = written;
      return node;
    }
    std::vector<ExprPtr> arguments;
    while (!AtSymbol(")")) {
      if (!arguments.empty() && !AcceptSymbol(",")) return Expected("“,” or “)”");
      ASSIGN_OR_RETURN(ExprPtr argument, ParseExpression());
      arguments.push_back(std::move(argument));
    }
    Advance();
    ExprPtr node = Node(ExprKind::kCall, start);
    node->name = name;
    node->written = written;
    node->children = std::move(arguments);
    if (kind == ExprKind::kMyVariable) {
      node->receiver = Node(ExprKind::kMe, start);
    } else if (AcceptWord("of")) {
      // f() of x: x's handler.
      ASSIGN_OR_RETURN(node->receiver, ParseReference());
      node->range.end = previous_end_;
    }
    return node;
  }

  Result<ExprPtr> Literal(Value value) {
    const std::size_t start = Peek().range.begin;
    Advance();
    ExprPtr node = Node(ExprKind::kLiteral, start);
    node->literal = std::move(value);
    return node;
  }

  static Value NumberLiteral(const std::string& text) {
    const bool whole = text.find_first_of(".eE") == std::string::npos;
    const double real = std::strtod(text.c_str(), nullptr);
    if (whole && real <= static_cast<double>(kMaxInteger))
      return Value(static_cast<Integer>(std::strtoll(text.c_str(), nullptr, 10)));
    return Value(std::isfinite(real) ? real : HUGE_VAL);
  }

  Result<ExprPtr> ParseListOrRecord() {
    const std::size_t start = Peek().range.begin;
    Advance();
    const bool record = AtLabel();
    ExprPtr node = Node(record ? ExprKind::kRecord : ExprKind::kList, start);
    while (!AtSymbol("}")) {
      if (!node->children.empty() && !AcceptSymbol(",")) return Expected("“,” or “}”");
      if (record) {
        if (!AtLabel()) return Expected("label");
        node->labels.push_back(Peek().text);
        Advance();
        Advance();
      }
      ASSIGN_OR_RETURN(ExprPtr item, ParseExpression());
      node->children.push_back(std::move(item));
    }
    Advance();
    node->range.end = previous_end_;
    return node;
  }

  Result<ExprPtr> ParseShellScript(std::size_t start) {
    AcceptPhrase({"do", "shell", "script"});
    ASSIGN_OR_RETURN(ExprPtr command, ParseExpression());
    ExprPtr node = Node(ExprKind::kShellScript, start);
    // The parameters come in any order.
    for (;;) {
      if (AcceptPhrase({"without", "altering", "line", "endings"})) {
        node->alter_line_endings = false;
      } else if (AcceptPhrase({"with", "administrator", "privileges"})) {
        node->administrator_privileges = true;
      } else if (!AcceptPhrase({"with", "altering", "line", "endings"})) {
        break;
      }
    }
    node->children.push_back(std::move(command));
    node->range.end = previous_end_;
    return node;
  }

  Result<ExprPtr> ParseOffset(std::size_t start) {
    Advance();
    if (auto error = ExpectWord("of")) return std::move(*error);
    ASSIGN_OR_RETURN(ExprPtr needle, ParseReference(true));
    if (auto error = ExpectWord("in")) return std::move(*error);
    ASSIGN_OR_RETURN(ExprPtr haystack, ParseReference());
    ExprPtr node = Node(ExprKind::kOffset, start);
    node->children.push_back(std::move(needle));
    node->children.push_back(std::move(haystack));
    return node;
  }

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

}  // namespace

Result<Program> ParseScript(std::string_view source) {
  ASSIGN_OR_RETURN(std::vector<Token> tokens, Tokenize(source));
  return Parser(source, std::move(tokens)).ParseProgram();
}

}  // namespace vantrel::applescript
