// How perform and menu answer delivery options that do not go together.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantrel::test {
namespace {

TEST(DeliveryOptions, AnswerBadCombinationsWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"perform", "T", "--paste-keys", "ctrl+shift+v"},
      {"perform", "T", "--paste", "--paste-keys"},
      {"perform", "T", "--paste", "--paste-keys", "ctrl++v"},
      {"perform", "T", "--paste", "--paste-keys=hyper+v"},
      {"perform", "T", "--selection", "--clipboard"},
      {"perform", "T", "--text", "x", "--selection"},
      {"menu", "T"},
      {"menu", "--clipboard", "--selection"},
      {"menu", "--paste-keys", "ctrl+v"},
      {"perform", "T", "--paste", "--paste-keys", "ctrl+nokey"},
      {"perform", "T", "--paste", "--paste-keys", "shift"},
      {"perform", "T", "--paste", "--paste-via", "telepathy"},
      {"perform", "T", "--paste", "--paste-via"},
      {"perform", "T", "--timeout", "-1"},
      {"perform", "T", "--timeout", "soon"},
      {"menu", "--timeout", "-1"},
      {"menu", "--paste-via=keys", "--bogus"},
  };
  for (std::vector<std::string> arguments : cases) {
    std::string joined;
    for (const std::string& argument : arguments) joined += argument + " ";
    SCOPED_TRACE(joined);
    arguments.insert(arguments.begin(), std::string(VANTREL_BIN_DIR) + "/vantrel");
    const ProcessResult result = RunProcess(arguments);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_TRUE(result.err.starts_with("vantrel: ")) << result.err;
  }
  const ProcessResult help = RunProcess({std::string(VANTREL_BIN_DIR) + "/vantrel", "menu", "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: vantrel menu")) << help.out;
}

}  // namespace
}  // namespace vantrel::test
