#include "formats/strings_table.h"

#include <cstdint>
#include <optional>

#include "base/strings.h"
#include "base/utf16.h"

namespace vantrel {
namespace {

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The table's text as UTF-8, or nullopt when it is not text.
std::optional<std::string> DecodeText(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return Utf8FromUtf16(bytes.substr(2), ByteOrder::kLittleEndian);
  if (bytes.starts_with("\xFE\xFF")) return Utf8FromUtf16(bytes.substr(2), ByteOrder::kBigEndian);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!IsValidUtf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

void AppendBigEndianUnit(std::string& units, char32_t unit) {
  units += static_cast<char>(unit >> 8);
  units += static_cast<char>(unit & 0xFF);
}

bool IsBareCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  StringsTable Entries() {
    StringsTable table;
    for (;;) {
      if (!SkipSpaceAndComments() || at_ == text_.size()) return table;
      std::optional<std::string> key = Token();
      if (!key || !SkipSpaceAndComments()) return table;
      std::optional<std::string> value;
      if (Take(';')) {
        value = *key;
      } else {
        if (!Take('=') || !SkipSpaceAndComments()) return table;
        value = Token();
        if (!value || !SkipSpaceAndComments() || !Take(';')) return table;
      }
      table.insert_or_assign(std::move(*key), std::move(*value));
    }
  }

 private:
  bool Take(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // false when a block comment never ends.
  bool SkipSpaceAndComments() {
    while (at_ < text_.size()) {
      const std::string_view rest = text_.substr(at_);
      if (rest.starts_with("/*")) {
        const std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return false;
        at_ = end + 2;
      } else if (rest.starts_with("//")) {
        const std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n' || rest[0] == '\r' || rest[0] == '\f' ||
                 rest[0] == '\v') {
        ++at_;
      } else {
        break;
      }
    }
    return true;
  }

  std::optional<std::string> Token() {
    if (Take('"')) return QuotedRest();
    const std::size_t start = at_;
    while (at_ < text_.size() && IsBareCharacter(text_[at_])) ++at_;
    if (at_ == start) return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  // After the opening quote, up to and including the closing one.
  std::optional<std::string> QuotedRest() {
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) return std::nullopt;
      const char escaped = text_[at_++];
      switch (escaped) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'U':
        case 'u': {
          // UTF-16 code units: a high surrogate takes the \U escape after it
          // along, and the conversion pairs them or marks a lone one U+FFFD.
          std::optional<char32_t> unit = HexUnit();
          if (!unit) return std::nullopt;
          std::string units;
          AppendBigEndianUnit(units, *unit);
          const std::string_view rest = text_.substr(at_);
          if (IsHighSurrogate(*unit) && (rest.starts_with("\\U") || rest.starts_with("\\u"))) {
            at_ += 2;
            const std::optional<char32_t> next = HexUnit();
            if (!next) return std::nullopt;
            AppendBigEndianUnit(units, *next);
          }
          out += Utf8FromUtf16(units, ByteOrder::kBigEndian);
          break;
        }
        default:
          // \" and \\, and any other character, stand for themselves.
          out += escaped;
      }
    }
    return std::nullopt;
  }

  // Four hex digits after \U.
  std::optional<char32_t> HexUnit() {
    if (text_.size() - at_ < 4) return std::nullopt;
    char32_t unit = 0;
    for (int k = 0; k < 4; ++k) {
      const std::optional<unsigned> digit = HexDigit(text_[at_ + k]);
      if (!digit) return std::nullopt;
      unit = unit << 4 | *digit;
    }
    at_ += 4;
    return unit;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

StringsTable ParseStringsTable(std::string_view bytes) {
  const std::optional<std::string> text = DecodeText(bytes);
  if (!text) return {};
  return Parser(*text).Entries();
}

}  // namespace vantrel
