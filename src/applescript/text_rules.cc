#include "applescript/text_rules.h"

#include <algorithm>

#include "applescript/icu_library.h"
#include "applescript/text.h"

namespace vantrel::applescript {
namespace {

bool IsHyphen(UChar32 c) { return c == '-' || c == 0x2212 || Icu().u_hasBinaryProperty(c, UCHAR_DASH); }
bool IsMark(UChar32 c) {
  const int8_t type = Icu().u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// Whether the rules leave `c` out of the key.
bool Ignored(UChar32 c, const TextRules& rules) {
  if (!rules.Considers(TextAttribute::kDiacriticals) && IsMark(c)) return true;
  if (IsHyphen(c)) return !rules.Considers(TextAttribute::kHyphens);
  if (!rules.Considers(TextAttribute::kPunctuation) && Icu().u_ispunct(c)) return true;
  return !rules.Considers(TextAttribute::kWhiteSpace) && Icu().u_isUWhiteSpace(c);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares runs of digits by their value: "9" before "10".
int CompareNumeric(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t k = 0;
  while (i < a.size() && k < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[k])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (k < b.size() && b[k] == '0') ++k;
      std::size_t end_a = i;
      std::size_t end_b = k;
      while (end_a < a.size() && IsDigit(a[end_a])) ++end_a;
      while (end_b < b.size() && IsDigit(b[end_b])) ++end_b;
      if (end_a - i != end_b - k) return end_a - i < end_b - k ? -1 : 1;
      const int order = a.compare(i, end_a - i, b, k, end_b - k);
      if (order != 0) return order < 0 ? -1 : 1;
      i = end_a;
      k = end_b;
      continue;
    }
    if (a[i] != b[k]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[k]) ? -1 : 1;
    ++i;
    ++k;
  }
  if (i < a.size()) return 1;
  return k < b.size() ? -1 : 0;
}

// Whether the rules leave any character out of a key.
bool Strips(const TextRules& rules) {
  return !rules.Considers(TextAttribute::kWhiteSpace) || !rules.Considers(TextAttribute::kPunctuation) ||
         !rules.Considers(TextAttribute::kHyphens) || !rules.Considers(TextAttribute::kDiacriticals);
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

TextKey::TextKey(std::string_view text, const TextRules& rules) : original_(text) {
  const bool fold = !rules.Considers(TextAttribute::kCase);
  const bool strips = Strips(rules);
  const UNormalizer2* nfd = nullptr;
  UErrorCode status = U_ZERO_ERROR;
  key_.reserve(text.size());
  bool shifted = false;
  auto add = [&](UChar32 c, std::size_t at) {
    if (strips && Ignored(c, rules)) {
      shifted = true;
      return;
    }
    if (fold) c = Icu().u_foldCase(c, U_FOLD_CASE_DEFAULT);
    const std::size_t before = key_.size();
    AppendUtf8(&key_, static_cast<char32_t>(c));
    if (!shifted && before != at) shifted = true;
    if (shifted) {
      if (origin_.empty()) {
        origin_.reserve(text.size() + 1);
        for (std::size_t k = 0; k < before; ++k) origin_.push_back(static_cast<std::uint32_t>(k));
      }
      origin_.resize(key_.size(), static_cast<std::uint32_t>(at));
    }
  };
  for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
    if (static_cast<unsigned char>(text[i]) < 0x80 && !strips && !shifted) {
      // The common case, kept off the general path: ASCII stays where it is.
      n = 1;
      key_.push_back(fold ? FoldAscii(text[i]) : text[i]);
      continue;
    }
    const auto c = static_cast<UChar32>(DecodeUtf8At(text, i, &n));
    if (c < 0x80) {
      add(c, i);
      continue;
    }
    if (nfd == nullptr) nfd = Icu().unorm2_getNFDInstance(&status);
    UChar decomposed[32];
    const int32_t length = nfd != nullptr ? Icu().unorm2_getDecomposition(nfd, c, decomposed, 32, &status) : -1;
    if (length <= 0 || U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      add(c, i);
      continue;
    }
    for (int32_t k = 0; k < length;) {
      UChar32 part;
      U16_NEXT(decomposed, k, length, part);
      add(part, i);
    }
    if (!shifted && key_.size() != i + n) shifted = true;
  }
  if (shifted && origin_.size() < key_.size()) origin_.resize(key_.size(), static_cast<std::uint32_t>(text.size()));
  if (!shifted) origin_.clear();
}

std::size_t TextKey::Find(const TextKey& needle, std::size_t from) const {
  if (needle.key_.empty()) return std::string::npos;
  return key_.find(needle.key_, from);
}

std::pair<std::size_t, std::size_t> TextKey::OriginalRange(std::size_t begin, std::size_t end) const {
  if (origin_.empty()) return {begin, end};
  std::size_t n = 0;
  std::size_t last = origin_[end - 1];
  DecodeUtf8At(original_, last, &n);
  last += n;
  // Marks left out of the key still belong to the character they follow.
  while (last < original_.size()) {
    const auto c = static_cast<UChar32>(DecodeUtf8At(original_, last, &n));
    if (!IsMark(c)) break;
    last += n;
  }
  return {origin_[begin], last};
}

std::size_t OffsetInText(const Text& whole, const Text& part, const TextRules& rules) {
  if (whole.ascii() && !Strips(rules)) {
    // An ASCII text's key is itself, folded: no key to build, and its byte
    // offsets are its character indexes. Beyond ASCII, a part may still fold
    // into it (the Kelvin sign into k): its key is what is looked for.
    const bool fold = !rules.Considers(TextAttribute::kCase);
    auto folded = [fold](char c) { return fold ? FoldAscii(c) : c; };
    std::optional<TextKey> part_key;
    if (!part.ascii()) {
      // Punctuation of U+2010...U+206F (typographic quotes and dashes among
      // it) is its own key, neither folded nor decomposed: never in ASCII.
      std::size_t length = 0;
      const char32_t first = DecodeUtf8At(part.str(), 0, &length);
      if (first >= 0x2010 && first <= 0x206F) return 0;
      part_key.emplace(part.str(), rules);
    }
    const std::string_view needle = part_key ? std::string_view(part_key->key()) : std::string_view(part.str());
    const std::string_view haystack = whole.str();
    if (needle.empty() || needle.size() > haystack.size()) return 0;
    if (needle.size() == 1) {
      // One character, as in a lookup in an alphabet: either case of it.
      const char small = folded(needle[0]);
      const char other = small >= 'a' && small <= 'z' && fold ? static_cast<char>(small - 32) : small;
      for (std::size_t at = 0; at < haystack.size(); ++at) {
        if (haystack[at] == small || haystack[at] == other) return at + 1;
      }
      return 0;
    }
    for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
      std::size_t k = 0;
      while (k < needle.size() && folded(haystack[at + k]) == folded(needle[k])) ++k;
      if (k == needle.size()) return at + 1;
    }
    return 0;
  }
  const TextKey wanted(part.str(), rules);
  const std::string& needle = wanted.key();
  const TextKey key(whole.str(), rules);
  const std::size_t at = key.Find(wanted);
  if (at == std::string::npos) return 0;
  return whole.IndexAtByte(key.OriginalRange(at, at + needle.size()).first) + 1;
}

std::optional<bool> EdgeMatch(std::string_view whole, std::string_view part, bool at_end, const TextRules& rules) {
  if (Strips(rules) || part.size() > whole.size()) return std::nullopt;
  const std::string_view edge = at_end ? whole.substr(whole.size() - part.size()) : whole.substr(0, part.size());
  auto ascii = [](std::string_view bytes) { return std::all_of(bytes.begin(), bytes.end(), IsAsciiByte); };
  if (!ascii(part) || !ascii(edge)) return std::nullopt;
  // Beside a text's other end, what is before or after the edge cannot reach into it.
  if (!at_end && edge.size() < whole.size() && !IsAsciiByte(whole[edge.size()])) return std::nullopt;
  const bool fold = !rules.Considers(TextAttribute::kCase);
  for (std::size_t i = 0; i < part.size(); ++i) {
    if ((fold ? FoldAscii(edge[i]) : edge[i]) != (fold ? FoldAscii(part[i]) : part[i])) return false;
  }
  return true;
}

int CompareText(std::string_view a, std::string_view b, const TextRules& rules) {
  if (a == b) return 0;
  if (!Strips(rules) && !rules.Considers(TextAttribute::kNumericStrings)) {
    // Nothing is stripped, so only the empty text has the empty key.
    if (a.empty() || b.empty()) return a.empty() ? -1 : 1;
    // ASCII up to the first difference decides without building keys.
    const bool fold = !rules.Considers(TextAttribute::kCase);
    for (std::size_t i = 0;; ++i) {
      if (i == a.size() || i == b.size()) {
        if (i == a.size() && i == b.size()) return 0;
        const std::string_view longer = i == a.size() ? b : a;
        if (static_cast<unsigned char>(longer[i]) >= 0x80) break;
        return i == a.size() ? -1 : 1;
      }
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) break;
      const char p = fold ? FoldAscii(static_cast<char>(x)) : static_cast<char>(x);
      const char q = fold ? FoldAscii(static_cast<char>(y)) : static_cast<char>(y);
      if (p != q) {
        // A combining mark after either changes the character: let the keys decide.
        const bool mark_follows = (i + 1 < a.size() && static_cast<unsigned char>(a[i + 1]) >= 0x80) ||
                                  (i + 1 < b.size() && static_cast<unsigned char>(b[i + 1]) >= 0x80);
        if (mark_follows) break;
        return p < q ? -1 : 1;
      }
    }
  }
  const TextKey x(a, rules);
  const TextKey y(b, rules);
  if (rules.Considers(TextAttribute::kNumericStrings)) return CompareNumeric(x.key(), y.key());
  const int order = x.key().compare(y.key());
  return order < 0 ? -1 : order > 0;
}

}  // namespace vantrel::applescript
