// The vantrel command's own side: what it lists, and how it answers bad use.
#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

class VantrelCommand : public ServicesTest {};

TEST_F(VantrelCommand, ListsEveryInstalledServiceInSearchOrderWithItsProblems) {
  ServiceSpec b = NamedSpec("Second", "b");
  b.send_types = Types::kAbsent;
  b.more_entries = {{"Second, again", "other.sh"}};
  ServiceSpec a = NamedSpec("First", "a");
  a.return_types = Types::kAbsent;
  // Its port name is also First's.
  const ServiceSpec system = NamedSpec("From the system", "a");
  const std::string bundle_b = Install(b);
  const std::string bundle_a = Install(a);
  const std::string system_folder = bus_.environment().at("XDG_DATA_DIRS") + "/vantrel/Services";
  const std::string bundle_system = Install(system, system_folder);
  // Not bundles: a plain folder, and a property list without NSServices.
  MakeDirs(bus_.ServiceFolder() + "/Empty.service/Contents");
  WriteFile(bus_.ServiceFolder() + "/NoServices.service/Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
  WriteFile(bus_.ServiceFolder() + "/Unreadable.service/Contents/Info.plist", "<plist><dict><key>");
  ASSERT_EQ(Register(bundle_b).exit_status, 0);
  ASSERT_EQ(Vantrel({"perform", "Second"}).exit_status, 0);
  const std::optional<pid_t> running = OwnerOf(b.port_name);
  ASSERT_TRUE(running);
  const std::string pid = "pid " + std::to_string(*running);
  const std::string clash = "another bundle uses the port name a; the bus starts the first one";

  const ProcessResult list = Vantrel({"list"});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  EXPECT_EQ(list.out, "TITLE\tPORT\tTAKES TEXT\tRETURNS TEXT\tBUNDLE\tRUNNING\tPROBLEMS\n"
                      "First\ta\tyes\tno\t" + bundle_a + "\tno\t" + clash + "\n"
                      "Second\tb\tno\tyes\t" + bundle_b + "\t" + pid + "\t-\n"
                      "Second, again\tb\tno\tyes\t" + bundle_b + "\t" + pid + "\tmissing script " + bundle_b +
                      "/Contents/Resources/other.sh\n"
                      "From the system\ta\tyes\tyes\t" + bundle_system + "\tno\t" + clash + "\n"
                      "-\t-\t-\t-\t" + bus_.ServiceFolder() + "/Unreadable.service\tno\tunreadable " +
                      bus_.ServiceFolder() + "/Unreadable.service/Contents/Info.plist\n");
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
