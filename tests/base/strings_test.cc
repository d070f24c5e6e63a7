#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "base/strings.h"

namespace vantrel {
namespace {

// The rules spelled out one character at a time: the verdict the fast
// checks must agree with.
bool ReferenceUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = code << 6 | (byte(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Random texts of characters at every boundary of the rules, with a byte now
// and then changed to one that breaks them, long enough for the checks that
// take 32 bytes at a time; whole and cut at random places.
TEST(IsValidUtf8, AgreesWithTheRulesOnRandomTextOfEveryKindOfCharacter) {
  const std::vector<std::string> pieces = {
      "a", "~", "\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xE6\x97\xA5"};
  const std::vector<uint8_t> breakers = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF, 0x90, 0xA0, 'a'};
  std::mt19937 random(15);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const size_t characters = random() % 120;
    for (size_t k = 0; k < characters; ++k) text += pieces[random() % pieces.size()];
    const int changes = round % 3 == 0 ? 0 : 1 + static_cast<int>(random() % 2);
    for (int k = 0; k < changes && !text.empty(); ++k) text[random() % text.size()] = static_cast<char>(breakers[random() % breakers.size()]);
    const bool expected = ReferenceUtf8(text);
    ASSERT_EQ(IsValidUtf8(text), expected) << testing::PrintToString(text);
    Utf8Checker checker;
    for (size_t at = 0; at < text.size();) {
      const size_t size = std::min<size_t>(text.size() - at, random() % 100);
      checker.Add(std::string_view(text).substr(at, size));
      at += size;
    }
    ASSERT_EQ(checker.Finish(), expected) << testing::PrintToString(text);
  }
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnlyWhereverThePiecesBreak) {
  const std::string ascii(37, 'a');  // past the sixteen-byte steps, and not a multiple of them
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},           {"abc", true},         {"\xC3\xA9", true},          {"\xF0\x9F\x98\x80", true},
      {"\xFF", false},      {"\xC3", false},       {"\xC0\xAF", false},         {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"a\xE2\x82", false}, {std::string("a\0b", 3), true},
      {ascii + "\xE2\x82\xAC" + ascii + "\xF0\x9F\x98\x80", true}, {ascii + "\x80" + ascii, false},
      {ascii + "\xE0\x80\x80", false}, {ascii + "\xC3" + ascii, false}, {"\xC3\xA9\xC3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    // The same verdict however the text is cut: in two at every place, and byte by byte.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      Utf8Checker checker;
      checker.Add(std::string_view(c.bytes).substr(0, cut));
      checker.Add(std::string_view(c.bytes).substr(cut));
      EXPECT_EQ(checker.Finish(), c.valid) << testing::PrintToString(c.bytes) << " cut at " << cut;
    }
    Utf8Checker bytewise;
    for (const char b : c.bytes) bytewise.Add(std::string_view(&b, 1));
    EXPECT_EQ(bytewise.Finish(), c.valid) << testing::PrintToString(c.bytes) << " byte by byte";
  }
}

TEST(StringWithFormat, FillsPlaceholdersInOrder) {
  EXPECT_EQ(StringWithFormat("Service %@ expects input? %@ output? %@", {"T", "yep", "nope"}),
            "Service T expects input? yep output? nope");
  EXPECT_EQ(StringWithFormat("%@Service", {"(null)"}), "(null)Service");
  EXPECT_EQ(StringWithFormat("100%% of %@ and %@", {"a"}), "100% of a and (null)");
  // An argument's own "%@" is not expanded again.
  EXPECT_EQ(StringWithFormat("<%@>", {"%@"}), "<%@>");
}

}  // namespace
}  // namespace vantrel
