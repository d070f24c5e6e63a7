#include "bus/pasteboard.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel {
namespace {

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
