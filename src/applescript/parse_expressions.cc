// Expressions and commands: the operators by one table and one function,
// then the operands they combine.
#include "applescript/parser_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "applescript/dates.h"
#include "applescript/local_slots.h"

namespace vantrel::applescript {
namespace {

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

}  // namespace

struct Operator {
  std::vector<std::string_view> words;  // words, or one symbol
  ExprKind kind;                        // kOr, kAnd, kCoerce (the class name follows) or kBinary
  BinaryOp op;                          // which, for kBinary
  int precedence;
  bool right_associative = false;
};

namespace {

// The infix operators in all their English forms, longest first so that
// "is not in" wins over "is not" and "is".
const std::vector<Operator>& Operators() {
  static const std::vector<Operator> operators = [] {
    using enum ExprKind;
    using enum BinaryOp;
    std::vector<Operator> list = {
        {{"or"}, kOr, {}, kOrLevel},
        {{"and"}, kAnd, {}, kAndLevel},
        {{"="}, kBinary, kEqual, kEqualityLevel},
        {{"≠"}, kBinary, kNotEqual, kEqualityLevel},
        {{"<"}, kBinary, kLess, kComparisonLevel},
        {{">"}, kBinary, kGreater, kComparisonLevel},
        {{"≤"}, kBinary, kLessOrEqual, kComparisonLevel},
        {{"≥"}, kBinary, kGreaterOrEqual, kComparisonLevel},
        {{"is"}, kBinary, kEqual, kEqualityLevel},
        {{"equals"}, kBinary, kEqual, kEqualityLevel},
        {{"is", "equal", "to"}, kBinary, kEqual, kEqualityLevel},
        {{"is", "not"}, kBinary, kNotEqual, kEqualityLevel},
        {{"isn't"}, kBinary, kNotEqual, kEqualityLevel},
        {{"is", "not", "equal", "to"}, kBinary, kNotEqual, kEqualityLevel},
        {{"isn't", "equal", "to"}, kBinary, kNotEqual, kEqualityLevel},
        {{"does", "not", "equal"}, kBinary, kNotEqual, kEqualityLevel},
        {{"doesn't", "equal"}, kBinary, kNotEqual, kEqualityLevel},
        {{"is", "less", "than"}, kBinary, kLess, kComparisonLevel},
        {{"less", "than"}, kBinary, kLess, kComparisonLevel},
        {{"comes", "before"}, kBinary, kLess, kComparisonLevel},
        {{"is", "not", "greater", "than", "or", "equal", "to"}, kBinary, kLess, kComparisonLevel},
        {{"is", "greater", "than"}, kBinary, kGreater, kComparisonLevel},
        {{"greater", "than"}, kBinary, kGreater, kComparisonLevel},
        {{"comes", "after"}, kBinary, kGreater, kComparisonLevel},
        {{"is", "not", "less", "than", "or", "equal", "to"}, kBinary, kGreater, kComparisonLevel},
        {{"is", "less", "than", "or", "equal", "to"}, kBinary, kLessOrEqual, kComparisonLevel},
        {{"less", "than", "or", "equal", "to"}, kBinary, kLessOrEqual, kComparisonLevel},
        {{"is", "not", "greater", "than"}, kBinary, kLessOrEqual, kComparisonLevel},
        {{"does", "not", "come", "after"}, kBinary, kLessOrEqual, kComparisonLevel},
        {{"doesn't", "come", "after"}, kBinary, kLessOrEqual, kComparisonLevel},
        {{"is", "greater", "than", "or", "equal", "to"}, kBinary, kGreaterOrEqual, kComparisonLevel},
        {{"greater", "than", "or", "equal", "to"}, kBinary, kGreaterOrEqual, kComparisonLevel},
        {{"is", "not", "less", "than"}, kBinary, kGreaterOrEqual, kComparisonLevel},
        {{"does", "not", "come", "before"}, kBinary, kGreaterOrEqual, kComparisonLevel},
        {{"doesn't", "come", "before"}, kBinary, kGreaterOrEqual, kComparisonLevel},
        {{"contains"}, kBinary, kContains, kComparisonLevel},
        {{"does", "not", "contain"}, kBinary, kDoesNotContain, kComparisonLevel},
        {{"doesn't", "contain"}, kBinary, kDoesNotContain, kComparisonLevel},
        {{"is", "in"}, kBinary, kIsIn, kComparisonLevel},
        {{"is", "contained", "by"}, kBinary, kIsIn, kComparisonLevel},
        {{"is", "not", "in"}, kBinary, kIsNotIn, kComparisonLevel},
        {{"isn't", "in"}, kBinary, kIsNotIn, kComparisonLevel},
        {{"is", "not", "contained", "by"}, kBinary, kIsNotIn, kComparisonLevel},
        {{"begins", "with"}, kBinary, kBeginsWith, kComparisonLevel},
        {{"begin", "with"}, kBinary, kBeginsWith, kComparisonLevel},
        {{"starts", "with"}, kBinary, kBeginsWith, kComparisonLevel},
        {{"start", "with"}, kBinary, kBeginsWith, kComparisonLevel},
        {{"ends", "with"}, kBinary, kEndsWith, kComparisonLevel},
        {{"end", "with"}, kBinary, kEndsWith, kComparisonLevel},
        {{"as"}, kCoerce, {}, kCoercionLevel},
        {{"&"}, kBinary, kConcatenate, kConcatenationLevel},
        {{"+"}, kBinary, kAdd, kAdditiveLevel},
        {{"-"}, kBinary, kSubtract, kAdditiveLevel},
        {{"*"}, kBinary, kMultiply, kMultiplicativeLevel},
        {{"/"}, kBinary, kDivide, kMultiplicativeLevel},
        {{"div"}, kBinary, kDiv, kMultiplicativeLevel},
        {{"mod"}, kBinary, kMod, kMultiplicativeLevel},
        {{"^"}, kBinary, kPower, kPowerLevel, true},  // 2 ^ 3 ^ 2 is 2 ^ 9
    };
    std::stable_sort(list.begin(), list.end(),
                     [](const Operator& a, const Operator& b) { return a.words.size() > b.words.size(); });
    return list;
  }();
  return operators;
}

}  // namespace

// The command whose words start here, if any. A command with a required
// parameter only counts when something that can be one follows, so a
// variable may still be called `read`; `path to` needs one of its folders.
const CommandSyntax* Parser::FindCommand() const {
  for (const CommandSyntax& syntax : Commands()) {
    if (!AtWords(syntax.words)) continue;
    const std::size_t after = syntax.words.size();
    if (syntax.direct == DirectParameter::kRequired && !CanStartOperand(after)) continue;
    if (syntax.words.front() == "path" && !KeywordAt(syntax, after)) continue;
    return &syntax;
  }
  return nullptr;
}

bool Parser::CanStartOperand(std::size_t ahead) const {
  static const std::set<std::string, std::less<>> kConnectors = {
      "to",     "of",       "in",     "and",     "or",     "then",    "is",    "isn't", "as",   "else",
      "equals", "contains", "does",   "doesn't", "thru",   "through", "by",    "from",  "with", "without",
      "mod",    "div",      "begins", "ends",    "starts", "comes",   "given", "but"};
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

std::vector<std::string_view> Parser::Split(std::string_view phrase) {
  std::vector<std::string_view> words;
  while (!phrase.empty()) {
    const std::size_t space = phrase.find(' ');
    words.push_back(phrase.substr(0, space));
    phrase = space == std::string_view::npos ? std::string_view() : phrase.substr(space + 1);
  }
  return words;
}

const std::string_view* Parser::KeywordAt(const CommandSyntax& syntax, std::size_t ahead) const {
  for (const std::string_view& keyword : syntax.keywords) {
    if (AtWords(Split(keyword), ahead)) return &keyword;
  }
  return nullptr;
}

const std::string_view* Parser::FlagAt(const CommandSyntax& syntax, std::size_t ahead) const {
  const std::string_view* found = nullptr;
  for (const std::string_view& flag : syntax.flags) {
    if (AtWords(Split(flag), ahead)) found = &flag;
  }
  return found;
}

const std::string_view* Parser::LabelAt(const CommandSyntax& syntax) const {
  const std::string_view* best = nullptr;
  for (const std::string_view& label : syntax.labels) {
    if (AtWords(Split(label)) && (best == nullptr || label.size() > best->size())) best = &label;
  }
  return best;
}

bool Parser::AtCommandEnd() const {
  return AtEndOfLine() || AtSymbol(")") || AtSymbol(",") || AtSymbol("}") || AtWord("then") || AtWord("else");
}

Result<ExprPtr> Parser::ParseCommandValue(const CommandSyntax& syntax) {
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
Result<ExprPtr> Parser::ParseCommand(const CommandSyntax& syntax, std::size_t start) {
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

Result<ExprPtr> Parser::ParseExpression() {
  Nesting nesting(&depth_);
  if (auto error = CheckNesting()) return std::move(*error);
  return ParseSubExpression(kLoosest);
}

// An expression of the operators that bind more tightly than `limit`, by
// precedence climbing: an operator's right operand takes the operators that
// bind more tightly than it (or as tightly, where it groups to the right).
Result<ExprPtr> Parser::ParseSubExpression(int limit) {
  // After an operator only one as loose or looser may follow: a tighter one
  // went to its operand. A coercion has no right operand and "not" takes a
  // comparison at most, so the ceiling keeps the rule for them: "x as text
  // & y" and "not x as text & y" are errors.
  const int prefix = PrefixAt(limit);
  ASSIGN_OR_RETURN(ExprPtr left, prefix != kLoosest ? ParsePrefixed(prefix) : ParseReference());
  int ceiling = prefix != kLoosest ? prefix : kSignLevel;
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

// The level of the prefix operator at the current token (not, or a sign),
// or kLoosest for none. "not" is only taken where an operand may be a
// comparison: "x = not y" is refused.
int Parser::PrefixAt(int limit) const {
  if (AtWord("not") && limit < kNotLevel) return kNotLevel;
  if (AtSymbol("-") || AtSymbol("+")) return kSignLevel;
  return kLoosest;
}

// A prefix operator of `level` and its operand.
Result<ExprPtr> Parser::ParsePrefixed(int level) {
  Nesting nesting(&depth_);
  if (auto error = CheckNesting()) return std::move(*error);
  const std::size_t start = Peek().range.begin;
  const bool plus = AtSymbol("+");
  Advance();
  ASSIGN_OR_RETURN(ExprPtr operand, ParseSubExpression(level - 1));
  if (plus) return operand;
  ExprPtr node = Node(level == kNotLevel ? ExprKind::kNot : ExprKind::kNegate, start);
  node->children.push_back(std::move(operand));
  return node;
}

// The operator at the current token, if any.
const Operator* Parser::PeekOperator() const {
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
Result<TypeClass> Parser::ParseClassName() {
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
Result<ExprPtr> Parser::ParseReference(bool index_position) {
  ASSIGN_OR_RETURN(ExprPtr value, ParsePrimary(index_position));
  while (At(TokenKind::kPossessive)) {
    Advance();
    ASSIGN_OR_RETURN(value, ParseSpecifier(std::move(value)));
  }
  return value;
}

// An index after an element word: a primary or a negated one (item -1 of x).
Result<ExprPtr> Parser::ParseIndex() {
  if (!AtSymbol("-")) return ParseReference(true);
  const std::size_t start = Peek().range.begin;
  Advance();
  ASSIGN_OR_RETURN(ExprPtr operand, ParseReference(true));
  ExprPtr node = Node(ExprKind::kNegate, start);
  node->children.push_back(std::move(operand));
  return node;
}

std::optional<ElementWord> Parser::PeekElementWord() const {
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
std::optional<ElementWord> Parser::ClassElementWord(std::size_t ahead) const {
  static const std::pair<std::string_view, ElementClass> kClasses[] = {
      {"integer", ElementClass::kInteger}, {"real", ElementClass::kReal}, {"string", ElementClass::kString},
      {"text", ElementClass::kString},     {"list", ElementClass::kList}, {"record", ElementClass::kRecord},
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

void Parser::AdvanceElementWord(const ElementWord& element) {
  Advance();
  if (element.element == ElementClass::kTextItem) Advance();
}

// The owner of a specifier: after "of" (or "in") when it was not given by 's.
Result<ExprPtr> Parser::ParseOwner(ExprPtr owner) {
  if (owner) return owner;
  if (!AcceptWord("of") && !AcceptWord("in")) {
    if (tell_depth_ > 0) return Node(ExprKind::kIt, previous_end_);
    return Expected("“of”");
  }
  return ParseReference();
}

// What can stand before "of": properties, elements, ordinals, record labels.
// With `owner` given (x's …) no "of" follows.
Result<ExprPtr> Parser::ParseSpecifier(ExprPtr owner) {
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

ExprPtr Parser::PropertyNode(PropertyKind property, ExprPtr target, std::size_t start) const {
  ExprPtr node = Node(ExprKind::kProperty, start);
  node->property = property;
  node->children.push_back(std::move(target));
  return node;
}

Result<ExprPtr> Parser::ParseElement(const ElementWord& element, std::optional<long> ordinal, bool every, ExprPtr owner,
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
Result<ExprPtr> Parser::ParseFilter(ExprPtr elements) {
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
bool Parser::OwnerIsTold() const {
  return tell_depth_ > 0 && !At(TokenKind::kNumber) && !AtSymbol("-") && !AtSymbol("(") && !AtIdentifier();
}

// text from character 3 to word 2 of t: the text from the start of the
// first to the end of the last; a bare number counts characters.
Result<ExprPtr> Parser::ParseTextSpan(ExprPtr node, ExprPtr owner) {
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

Result<ExprPtr> Parser::ParsePrimary(bool index_position) {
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
Result<ExprPtr> Parser::ParseLabelledCall(std::size_t start) {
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
const std::vector<std::string_view>* Parser::FieldPhraseAt() const {
  static const std::vector<std::vector<std::string_view>> kPhrases = {
      {"short", "date", "string"}, {"date", "string"},   {"time", "string"},
      {"button", "returned"},      {"text", "returned"}, {"gave", "up"}};
  for (const auto& phrase : kPhrases) {
    if (AtWords(phrase)) return &phrase;
  }
  return nullptr;
}

// Class names standing alone (class of x is text), months and weekdays,
// and the lengths of time dates are counted in.
std::optional<Value> Parser::ConstantAt() const {
  static constexpr const char* kClasses[] = {"text",    "integer", "real",  "number", "list", "record",
                                             "boolean", "date",    "class", "script", "file", "alias"};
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

bool Parser::AtValueEnd(std::size_t ahead) const {
  static const std::set<std::string, std::less<>> kFollowers = {
      "then", "and", "or", "is", "isn't", "else", "equals", "contains", "does", "doesn't", "as"};
  const Token& token = Peek(ahead);
  if (token.kind == TokenKind::kNewline || token.kind == TokenKind::kEndOfScript) return true;
  if (token.kind == TokenKind::kSymbol) return token.text != "(" && token.text != "{" && token.text != "-";
  return token.kind == TokenKind::kWord && kFollowers.count(token.folded) != 0;
}

// A variable, or a call when an argument list follows.
Result<ExprPtr> Parser::ParseNameUse(ExprKind kind, std::size_t start) {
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

Result<ExprPtr> Parser::Literal(Value value) {
  const std::size_t start = Peek().range.begin;
  Advance();
  ExprPtr node = Node(ExprKind::kLiteral, start);
  node->literal = std::move(value);
  return node;
}

Value Parser::NumberLiteral(const std::string& text) {
  const bool whole = text.find_first_of(".eE") == std::string::npos;
  const double real = std::strtod(text.c_str(), nullptr);
  if (whole && real <= static_cast<double>(kMaxInteger))
    return Value(static_cast<Integer>(std::strtoll(text.c_str(), nullptr, 10)));
  return Value(std::isfinite(real) ? real : HUGE_VAL);
}

Result<ExprPtr> Parser::ParseListOrRecord() {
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

Result<ExprPtr> Parser::ParseShellScript(std::size_t start) {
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

Result<ExprPtr> Parser::ParseOffset(std::size_t start) {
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

}  // namespace vantrel::applescript
