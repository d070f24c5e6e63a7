#include "applescript/lexer.h"

#include "applescript/text.h"

namespace vantrel::applescript {
namespace {

constexpr char32_t kContinuation = 0x00AC;  // ¬

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Letters of other scripts may name variables; the symbols and punctuation
// outside ASCII may not.
bool IsWordStart(char32_t c) {
  if (c < 0x80) return IsAsciiLetter(c);
  if (c <= 0xBF || c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  return c != 0xFEFF && c != 0xFFFD;
}
bool IsWordPart(char32_t c) { return IsWordStart(c) || IsDigit(c); }

bool IsApostrophe(char32_t c) { return c == '\'' || c == 0x2019; }

class Lexer {
 public:
  explicit Lexer(std::string_view source) : source_(source) {}

  Result<std::vector<Token>> Run() {
    while (pos_ < source_.size()) {
      const std::size_t start = pos_;
      std::size_t n = 0;
      const char32_t c = DecodeUtf8At(source_, pos_, &n);
      if (c == ' ' || c == '\t' || c == 0xA0 || c == 0xFEFF || c == '\f' || c == '\v') {
        pos_ += n;
      } else if (c == '\n' || c == '\r') {
        pos_ += (c == '\r' && Peek(1) == '\n') ? 2 : 1;
        if (!tokens_.empty() && tokens_.back().kind != TokenKind::kNewline) Add(TokenKind::kNewline, "", start);
      } else if (c == kContinuation) {
        SkipContinuation(n);
      } else if (c == '#' || (c == '-' && Peek(1) == '-')) {
        while (pos_ < source_.size() && source_[pos_] != '\n' && source_[pos_] != '\r') ++pos_;
      } else if (c == '(' && Peek(1) == '*') {
        if (!SkipBlockComment()) return Expected("“*)”", start);
      } else if (c == '"') {
        if (!ReadString()) return Expected("“\"”", start);
      } else if (c == 0xAB) {
        if (!ReadChevron(n)) return Expected("“»”", start);
      } else if (c == '|') {
        if (!ReadPipeIdentifier()) return Expected("“|”", start);
      } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
        ReadNumber();
      } else if (IsWordStart(c)) {
        ReadWord();
      } else if (IsApostrophe(c) && Peek(n) == 's' && !IsWordPart(PeekCodePoint(pos_ + n + 1))) {
        pos_ += n + 1;
        Add(TokenKind::kPossessive, "'s", start);
      } else {
        ReadSymbol(c, n);
      }
    }
    Add(TokenKind::kEndOfScript, "", pos_);
    return std::move(tokens_);
  }

 private:
  char Peek(std::size_t ahead) const { return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0'; }
  char32_t PeekCodePoint(std::size_t at) const {
    if (at >= source_.size()) return 0;
    std::size_t n = 0;
    return DecodeUtf8At(source_, at, &n);
  }

  void Add(TokenKind kind, std::string text, std::size_t start) {
    Token token{kind, std::move(text), {}, {start, pos_}};
    if (kind == TokenKind::kWord) token.folded = FoldCase(token.text);
    tokens_.push_back(std::move(token));
  }

  ScriptError Expected(const std::string& what, std::size_t start) const {
    ScriptError error = MakeError(kErrorExpectedButFound, "Expected " + what + " but found end of script.");
    error.range = SourceRange{start, source_.size()};
    return error;
  }

  // ¬ joins the next line to this one: the line end after it is no token.
  void SkipContinuation(std::size_t n) {
    pos_ += n;
    while (pos_ < source_.size() && (source_[pos_] == ' ' || source_[pos_] == '\t')) ++pos_;
    if (Peek(0) == '\r') ++pos_;
    if (Peek(0) == '\n') ++pos_;
  }

  bool SkipBlockComment() {
    int depth = 0;
    while (pos_ < source_.size()) {
      if (source_[pos_] == '(' && Peek(1) == '*') {
        ++depth;
        pos_ += 2;
      } else if (source_[pos_] == '*' && Peek(1) == ')') {
        pos_ += 2;
        if (--depth == 0) return true;
      } else {
        ++pos_;
      }
    }
    return false;
  }

  bool ReadString() {
    const std::size_t start = pos_++;
    std::string text;
    while (pos_ < source_.size()) {
      const char c = source_[pos_++];
      if (c == '"') {
        Add(TokenKind::kString, std::move(text), start);
        return true;
      }
      if (c == '\\' && pos_ < source_.size()) {
        const char escaped = source_[pos_++];
        switch (escaped) {
          case 'n': text += '\n'; break;
          case 'r': text += '\r'; break;
          case 't': text += '\t'; break;
          case '"':
          case '\\': text += escaped; break;
          default: text += '\\'; text += escaped;
        }
        continue;
      }
      text += c;
    }
    return false;
  }

  // «class utf8», «event aevtodoc»: raw codes, which the language only uses
  // to name a class.
  bool ReadChevron(std::size_t opening) {
    const std::size_t start = pos_;
    const std::size_t end = source_.find("\u00BB", pos_ + opening);
    if (end == std::string_view::npos) return false;
    const std::string_view inside = source_.substr(pos_ + opening, end - pos_ - opening);
    pos_ = end + std::string_view("\u00BB").size();
    Add(TokenKind::kChevron, std::string(inside), start);
    tokens_.back().folded = FoldCase(inside);
    return true;
  }

  bool ReadPipeIdentifier() {
    const std::size_t start = pos_++;
    const std::size_t end = source_.find('|', pos_);
    if (end == std::string_view::npos) return false;
    const std::string_view name = source_.substr(pos_, end - pos_);
    if (name.find_first_of("\r\n") != std::string_view::npos) return false;
    pos_ = end + 1;
    Add(TokenKind::kPipeIdentifier, std::string(name), start);
    tokens_.back().folded = FoldCase(name);
    return true;
  }

  void ReadNumber() {
    const std::size_t start = pos_;
    while (IsDigit(Peek(0))) ++pos_;
    if (Peek(0) == '.' && !IsWordStart(static_cast<unsigned char>(Peek(1)))) {
      ++pos_;
      while (IsDigit(Peek(0))) ++pos_;
    }
    if ((Peek(0) == 'e' || Peek(0) == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      pos_ += 2;
      while (IsDigit(Peek(0))) ++pos_;
    }
    Add(TokenKind::kNumber, std::string(source_.substr(start, pos_ - start)), start);
  }

  void ReadWord() {
    const std::size_t start = pos_;
    std::size_t n = 0;
    while (pos_ < source_.size() && IsWordPart(DecodeUtf8At(source_, pos_, &n))) pos_ += n;
    std::string word(source_.substr(start, pos_ - start));
    // isn't, doesn't, don't: the contraction is part of the word.
    const std::string folded = FoldCase(word);
    if ((folded == "isn" || folded == "doesn" || folded == "don") && pos_ < source_.size() &&
        IsApostrophe(DecodeUtf8At(source_, pos_, &n)) && Peek(n) == 't' && !IsWordPart(PeekCodePoint(pos_ + n + 1))) {
      pos_ += n + 1;
      word = folded + "'t";
    }
    Add(TokenKind::kWord, std::move(word), start);
  }

  void ReadSymbol(char32_t c, std::size_t n) {
    const std::size_t start = pos_;
    pos_ += n;
    std::string symbol;
    if ((c == '<' || c == '>') && Peek(0) == '=') {
      ++pos_;
      symbol = c == '<' ? "≤" : "≥";
    } else if (c == 0xF7) {
      symbol = "/";
    } else if (c == 0x2260 || c == 0x2264 || c == 0x2265 ||
               (c < 0x80 && std::string_view("&+-*/^=<>(){},:").find(static_cast<char>(c)) != std::string_view::npos)) {
      symbol = std::string(source_.substr(start, n));
    } else {
      Add(TokenKind::kUnknown, std::string(source_.substr(start, n)), start);
      return;
    }
    Add(TokenKind::kSymbol, std::move(symbol), start);
  }

  std::string_view source_;
  std::size_t pos_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

Result<std::vector<Token>> Tokenize(std::string_view source) { return Lexer(source).Run(); }

}  // namespace vantrel::applescript
