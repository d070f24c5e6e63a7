// How text is compared, searched and split: what `considering` and
// `ignoring` blocks set, applied through a comparison key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applescript/text.h"

namespace vantrel::applescript {

enum class TextAttribute : unsigned {
  kCase = 1,
  kWhiteSpace = 2,
  kPunctuation = 4,
  kHyphens = 8,
  kDiacriticals = 16,
  kNumericStrings = 32,
};

// The attributes text comparisons take into account. AppleScript's default:
// everything but case and numeric strings.
class TextRules {
 public:
  bool Considers(TextAttribute attribute) const { return (considered_ & Bit(attribute)) != 0; }
  void Consider(TextAttribute attribute) { considered_ |= Bit(attribute); }
  void Ignore(TextAttribute attribute) { considered_ &= ~Bit(attribute); }
  bool operator==(const TextRules&) const = default;

 private:
  static unsigned Bit(TextAttribute attribute) { return static_cast<unsigned>(attribute); }
  unsigned considered_ = Bit(TextAttribute::kWhiteSpace) | Bit(TextAttribute::kPunctuation) |
                         Bit(TextAttribute::kHyphens) | Bit(TextAttribute::kDiacriticals);
};

// Text made comparable under some rules: canonically decomposed, case
// folded and stripped of what the rules ignore, with the way back to the
// original's byte offsets.
class TextKey {
 public:
  TextKey(std::string_view text, const TextRules& rules);

  const std::string& key() const { return key_; }
  // The key offset of the first match of `needle` at or after key offset
  // `from`; npos when there is none. An empty needle matches nothing.
  std::size_t Find(const TextKey& needle, std::size_t from = 0) const;
  // The original's byte range for key offsets [begin, end), begin < end.
  std::pair<std::size_t, std::size_t> OriginalRange(std::size_t begin, std::size_t end) const;

 private:
  std::string_view original_;
  std::string key_;
  // The original offset of each key byte; empty when they are the same.
  std::vector<std::uint32_t> origin_;
};

// Where `part` first occurs in `whole` under the rules: the 1-based index
// of the character it starts at, 0 when nowhere (an empty part is nowhere).
std::size_t OffsetInText(const Text& whole, const Text& part, const TextRules& rules);

// Whether `whole` begins (or, `at_end`, ends) with `part` under the rules,
// answered from the edge alone when both are ASCII there (the key of a text
// is made code point by code point, so its edge is the edge's key); nullopt
// when the keys of the whole texts are needed.
std::optional<bool> EdgeMatch(std::string_view whole, std::string_view part, bool at_end, const TextRules& rules);

// -1, 0 or 1: `a` before, alike or after `b` under the rules (numeric
// strings compare runs of digits by their value).
int CompareText(std::string_view a, std::string_view b, const TextRules& rules);

}  // namespace vantrel::applescript
