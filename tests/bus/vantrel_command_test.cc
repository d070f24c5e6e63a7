// The vantrel command's own side: what it lists, and how it answers bad use.
#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

class VantrelCommand : public ServicesTest {};

TEST_F(VantrelCommand, ListsEveryInstalledServiceInSearchOrder) {
  ServiceSpec b = NamedSpec("Second", "b");
  b.send_types = Types::kAbsent;
  b.more_entries = {{"Second, again", "other.sh"}};
  ServiceSpec a = NamedSpec("First", "a");
  a.return_types = Types::kAbsent;
  const ServiceSpec system = NamedSpec("From the system", "sys");
  const std::string bundle_b = Install(b);
  const std::string bundle_a = Install(a);
  const std::string system_folder = bus_.environment().at("XDG_DATA_DIRS") + "/vantrel/Services";
  const std::string bundle_system = Install(system, system_folder);
  // Not bundles: a plain folder, and a property list without NSServices.
  MakeDirs(bus_.ServiceFolder() + "/Empty.service/Contents");
  WriteFile(bus_.ServiceFolder() + "/NoServices.service/Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");

  const ProcessResult list = Vantrel({"list"});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  EXPECT_EQ(list.out, "TITLE\tPORT\tTAKES TEXT\tRETURNS TEXT\tBUNDLE\n"
                      "First\ta\tyes\tno\t" + bundle_a + "\n"
                      "Second\tb\tno\tyes\t" + bundle_b + "\n"
                      "Second, again\tb\tno\tyes\t" + bundle_b + "\n"
                      "From the system\tsys\tyes\tyes\t" + bundle_system + "\n");
}

TEST_F(VantrelCommand, AnswersBadUseWithUsageAndStatusTwo) {
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"list", "extra"}, 2},
      {{"perform"}, 2},
      {{"perform", ""}, 2},
      {{"perform", "--bogus", "Title"}, 2},
      {{"perform", "Title", "--text"}, 2},
      {{"perform", "One", "Two"}, 2},
      {{"perform", "Title", "--text", "x", "--clipboard"}, 2},
      {{"--help"}, 0},
      {{"list", "--help"}, 0},
      {{"perform", "--help"}, 0},
      {{"create", "--help"}, 0},
  };
  for (const auto& [arguments, status] : cases) {
    std::string joined;
    for (const std::string& argument : arguments) joined += argument + " ";
    SCOPED_TRACE(joined);
    const ProcessResult result = Vantrel(arguments);
    EXPECT_EQ(result.exit_status, status) << result.err;
    if (status == 0) {
      EXPECT_TRUE(result.out.starts_with("Usage: vantrel")) << result.out;
    } else {
      EXPECT_TRUE(result.err.starts_with("vantrel: ") || result.err.starts_with("Usage: vantrel")) << result.err;
    }
  }
}

TEST_F(VantrelCommand, TakesTheTextFromTheOptionOrStandardInput) {
  ServiceSpec setup;
  setup.script = "#!/bin/sh\nprintf '<'; cat; printf '>'\n";
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
  EXPECT_EQ(Vantrel({"perform", "--text", "given", setup.title}, "ignored").out, "<given>");
  EXPECT_EQ(Vantrel({"perform", setup.title, "--text=", "--"}, "ignored").out, "<>");
  EXPECT_EQ(Vantrel({"perform", setup.title}, "piped\n").out, "<piped\n>");
}

}  // namespace
}  // namespace vantrel::test
