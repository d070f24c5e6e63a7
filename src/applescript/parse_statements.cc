#include "applescript/parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "applescript/dates.h"
#include "applescript/local_slots.h"
#include "applescript/parser_internal.h"

namespace vantrel::applescript {
namespace {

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

}  // namespace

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

Parser::Parser(std::string_view source, std::vector<Token> tokens) : source_(source) {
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

Result<Program> Parser::ParseProgram() {
  SkipNewlines();
  return ParseDefinitions(Scope::kScript);
}

// A script's or a script object's handlers, properties, globals, script
// objects and top-level statements (its run handler), up to the end of
// the script or to the object's `end`.
Result<Program> Parser::ParseDefinitions(Scope scope) {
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
Result<ExprPtr> Parser::ParseScriptObject() {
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

std::string Parser::Describe(const Token& token) const {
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

ScriptError Parser::Error(int number, std::string message) const {
  ScriptError error = MakeError(number, std::move(message));
  error.range = Peek().range;
  return error;
}

ScriptError Parser::Expected(const std::string& what) const {
  return Error(kErrorExpectedButFound, "Expected " + what + " but found " + Describe(Peek()) + ".");
}

std::optional<ScriptError> Parser::ExpectEndOfLine() {
  if (At(TokenKind::kEndOfScript)) return std::nullopt;
  if (!At(TokenKind::kNewline)) return Expected("end of line");
  SkipNewlines();
  return std::nullopt;
}

std::optional<ScriptError> Parser::ExpectWord(std::string_view word) {
  if (AcceptWord(word)) return std::nullopt;
  return Expected("“" + std::string(word) + "”");
}

bool Parser::AtIdentifier(std::size_t ahead) const {
  if (At(TokenKind::kPipeIdentifier, ahead)) return true;
  return At(TokenKind::kWord, ahead) && ReservedWords().count(Peek(ahead).folded) == 0;
}

Result<std::string> Parser::ParseIdentifier() {
  if (!AtIdentifier()) return Expected("identifier");
  std::string name = Peek().folded;
  Advance();
  return name;
}

Result<std::vector<std::string>> Parser::ParseNameList() {
  std::vector<std::string> names;
  do {
    ASSIGN_OR_RETURN(std::string name, ParseIdentifier());
    names.push_back(std::move(name));
  } while (AcceptSymbol(","));
  return names;
}

// The preposition at `ahead` by the name it is known by, and how many words it takes.
std::optional<std::pair<std::string_view, std::size_t>> Parser::PrepositionAt(std::size_t ahead) const {
  for (const auto& [words, name] : Prepositions()) {
    if (AtWords(words, ahead)) return std::make_pair(name, words.size());
  }
  return std::nullopt;
}

bool Parser::AtLabelledParameter(std::size_t ahead) const {
  return PrepositionAt(ahead).has_value() || AtWord("given", ahead);
}

// on name of x above y given rounding:r, …: the parameters by preposition,
// then those given by label.
std::optional<ScriptError> Parser::ParseLabelledParameters(Handler* handler) {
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

Result<Handler> Parser::ParseHandler() {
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
Result<Block> Parser::ParseBlock(std::string_view closer) {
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
std::optional<ScriptError> Parser::ExpectEnd(std::string_view word, std::string_view alternative) {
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
ScriptError Parser::ExpectedClosing(std::string_view closer) const {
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

// A statement; a line that uses a command this interpreter does not know
// (or one of the common ones without parameters, like beep, standing
// alone) becomes one that raises an error saying so when it runs.
Result<std::unique_ptr<Stmt>> Parser::ParseStatement() {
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
bool Parser::BareCommandAt(std::size_t begin) const {
  static const std::set<std::string, std::less<>> kBare = {"beep", "activate", "quit", "launch"};
  return tokens_[begin].kind == TokenKind::kWord && kBare.count(tokens_[begin].folded) != 0 &&
         (tokens_[begin + 1].kind == TokenKind::kNewline || tokens_[begin + 1].kind == TokenKind::kEndOfScript);
}

std::optional<std::size_t> Parser::UnknownCommandAt(std::size_t begin) const {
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
std::unique_ptr<Stmt> Parser::UnsupportedStatement(std::size_t command) {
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

Result<std::unique_ptr<Stmt>> Parser::ParseKnownStatement() {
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
Result<ExprPtr> Parser::ParseTarget() {
  const Token& first = Peek();
  ASSIGN_OR_RETURN(ExprPtr target, ParseReference());
  if (!IsTarget(*target)) {
    ScriptError error = MakeError(kErrorSyntax, "Can’t set that. It isn’t a variable or a reference.");
    error.range = SourceRange{first.range.begin, previous_end_};
    return error;
  }
  return target;
}

bool Parser::IsTarget(const Expr& target) {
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

std::optional<ScriptError> Parser::ParseIf(Stmt* statement) {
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

std::optional<ScriptError> Parser::ParseRepeat(Stmt* statement) {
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
std::optional<ScriptError> Parser::ParseConsidering(Stmt* statement) {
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

bool Parser::AtWords(const std::vector<std::string_view>& words, std::size_t ahead) const {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!AtWord(words[i], ahead + i)) return false;
  }
  return true;
}

// tell me to …, tell me … end tell: the script itself; tell Name …: a
// script object. Anything else it might talk to is an application, which cannot be had here: its block is
// skipped unread (it is written in that application's terms) and raises an
// error when it runs.
std::optional<ScriptError> Parser::ParseTell(Stmt* statement) {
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

std::optional<ScriptError> Parser::ParseTellBody(Stmt* statement) {
  if (AcceptWord("to")) {
    ASSIGN_OR_RETURN(std::unique_ptr<Stmt> body, ParseStatement());
    statement->body.push_back(std::move(body));
    return std::nullopt;
  }
  if (!At(TokenKind::kNewline)) return Expected("“to” or end of line");
  ASSIGN_OR_RETURN(statement->body, ParseBlock("end tell"));
  return ExpectEnd("tell");
}

std::optional<ScriptError> Parser::ParseTry(Stmt* statement) {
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

Result<Program> ParseScript(std::string_view source) {
  ASSIGN_OR_RETURN(std::vector<Token> tokens, Tokenize(source));
  return Parser(source, std::move(tokens)).ParseProgram();
}

}  // namespace vantrel::applescript
