#include <gtest/gtest.h>

#include "bus/pasteboard.h"
#include "base/strings.h"

namespace vantrel {
namespace {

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

TEST(Pasteboard, DeclareTypesDiscardsEverything) {
  std::map<std::string, Payload> offered;
  offered.emplace("public.html", Payload("<b>"));
  offered.emplace(kNSStringPboardType, Payload("old"));
  Pasteboard pasteboard(std::move(offered));
  pasteboard.declareTypes({kNSStringPboardType});
  EXPECT_TRUE(pasteboard.setStringForType("", kNSStringPboardType));
  EXPECT_EQ(pasteboard.types(), std::vector<std::string>{kNSStringPboardType});
  EXPECT_EQ(pasteboard.stringForType(kNSStringPboardType), "");
  EXPECT_FALSE(pasteboard.setStringForType("x", "public.html"));

  std::map<std::string, Payload> not_utf8;
  not_utf8.emplace(kNSStringPboardType, Payload("\xFF"));
  const Pasteboard not_text(std::move(not_utf8));
  EXPECT_EQ(not_text.stringForType(kNSStringPboardType), std::nullopt);
}

}  // namespace
}  // namespace vantrel
