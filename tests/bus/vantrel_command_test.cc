// The vantrel command's own side: what it lists, and how it answers bad use.
#include <gtest/gtest.h>

#include <algorithm>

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

// On a terminal (a real one: `script` gives the command a pty) the columns
// line up and the home folder is "~"; an empty list says how to fill it, on
// a terminal and to a program alike.
TEST_F(VantrelCommand, ListsForAPersonOnATerminal) {
  RunOptions options{.set_environment = bus_.environment()};
  options.set_environment["HOME"] = dir_.path();  // the service folder lies under it
  const auto on_terminal = [&] {
    return RunProcess({"/usr/bin/script", "-qec", "'" + std::string(VANTREL_BIN_DIR) + "/vantrel' list", "/dev/null"},
                      options);
  };
  const ProcessResult empty = on_terminal();
  EXPECT_EQ(empty.exit_status, 0) << empty.err;
  EXPECT_NE(empty.out.find("No service is installed"), std::string::npos) << empty.out;
  EXPECT_NE(empty.out.find("vantrel create SCRIPT"), std::string::npos) << empty.out;
  const ProcessResult piped = Vantrel({"list"});
  EXPECT_EQ(piped.out, "TITLE\tPORT\tTAKES TEXT\tRETURNS TEXT\tBUNDLE\tRUNNING\tPROBLEMS\n");
  EXPECT_NE(piped.err.find("'vantrel create SCRIPT' makes one"), std::string::npos) << piped.err;

  Install(NamedSpec("Ü", "a"));
  Install(NamedSpec("A longer title", "b"));
  const ProcessResult list = on_terminal();
  EXPECT_EQ(list.exit_status, 0) << list.err;
  EXPECT_EQ(list.out.find('\t'), std::string::npos) << list.out;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = list.out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(list.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u) << list.out;
  const std::string folder = "~" + bus_.ServiceFolder().substr(dir_.path().size());
  // The bundle column begins at the same place on every line, counted in
  // characters ("Ü" is two bytes and one column).
  const size_t heading_column = lines[0].find("BUNDLE");
  const auto line_of = [&](const std::string& title) {
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(title); });
    return found == lines.end() ? std::string() : *found;
  };
  EXPECT_EQ(line_of("Ü").find(folder + "/Ü.service"), heading_column + 1) << list.out;
  EXPECT_EQ(line_of("A longer").find(folder + "/A longer title.service"), heading_column) << list.out;
  EXPECT_TRUE(line_of("A longer").starts_with("A longer title  b     yes")) << list.out;
}

TEST_F(VantrelCommand, AnswersBadUseWithUsageAndStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* says;  // on stderr, or on stdout for status 0
  };
  const Case cases[] = {
      {{}, 2, "Usage: vantrel COMMAND"},
      {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
      {{"list", "extra"}, 2, "list: unexpected argument \"extra\""},
      {{"list", "--titles=yes"}, 2, "--titles takes no value"},
      {{"perform"}, 2, "perform: which service?"},
      {{"perform", ""}, 2, "perform: which service?"},
      {{"perform", "--bogus", "Title"}, 2, "unknown option \"--bogus\""},
      {{"perform", "Title", "--text"}, 2, "--text needs STRING"},
      {{"perform", "One", "Two"}, 2, "one TITLE only; \"Two\" is one too many"},
      {{"perform", "Title", "--text", "x", "--clipboard"}, 2, "exclude each other"},
      {{"perform", "Title", "--notify", "--no-notify"}, 2, "--notify and --no-notify exclude each other"},
      {{"perform", "Title", "--timeout", "soon"}, 2, "--timeout needs a number of seconds"},
      {{"log", "Title", "-n", "x"}, 2, "--lines needs a number"},
      {{"create"}, 2, "create: which script?"},
      {{"update", "Title", "--script"}, 2, "--script needs FILE"},
      {{"hotkey"}, 2, "hotkey: expected 'add' or 'remove'"},
      {{"hotkey", "add", "super+u"}, 2, "which command should the keys run?"},
      {{"--help"}, 0, "hotkey remove KEYS"},
      {{"help", "perform"}, 0, "Usage: vantrel perform TITLE"},
      {{"list", "--help"}, 0, "Usage: vantrel list"},
      {{"perform", "Title", "-h"}, 0, "Usage: vantrel perform"},
      {{"hotkey", "--help"}, 0, "Usage: vantrel hotkey remove KEYS"},
      {{"hotkey", "add", "--help"}, 0, "Usage: vantrel hotkey add KEYS COMMAND..."},
  };
  for (const Case& check : cases) {
    std::string joined;
    for (const std::string& argument : check.arguments) joined += argument + " ";
    SCOPED_TRACE(joined);
    const ProcessResult result = Vantrel(check.arguments);
    EXPECT_EQ(result.exit_status, check.status) << result.err;
    const std::string& said = check.status == 0 ? result.out : result.err;
    EXPECT_NE(said.find(check.says), std::string::npos) << said;
    if (check.status != 0 && !check.arguments.empty()) {
      EXPECT_TRUE(result.err.starts_with("vantrel: ")) << result.err;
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
