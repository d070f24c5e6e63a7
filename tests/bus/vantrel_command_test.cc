// The vantrel command's own side: what it lists, and how it answers bad use.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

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
  const std::string clash_a = "the port name a is shared with " + bundle_system + "; the bus starts " + bundle_a;
  const std::string clash_system = "the port name a is shared with " + bundle_a + "; the bus starts " + bundle_a;

  const ProcessResult list = Vantrel({"list"});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  EXPECT_EQ(list.out, "TITLE\tPORT\tTAKES TEXT\tRETURNS TEXT\tBUNDLE\tRUNNING\tPROBLEMS\n"
                      "First\ta\tyes\tno\t" + bundle_a + "\tno\t" + clash_a + "\n"
                      "Second\tb\tno\tyes\t" + bundle_b + "\t" + pid + "\t-\n"
                      "Second, again\tb\tno\tyes\t" + bundle_b + "\t" + pid + "\tmissing script " + bundle_b +
                      "/Contents/Resources/other.sh\n"
                      "From the system\ta\tyes\tyes\t" + bundle_system + "\tno\t" + clash_system + "\n"
                      "-\t-\t-\t-\t" + bus_.ServiceFolder() + "/Unreadable.service\tno\tunreadable " +
                      bus_.ServiceFolder() + "/Unreadable.service/Contents/Info.plist\n");
}

// The problems column for what a shared folder, an unzipped bundle or a hand
// edit can leave: each is named, and none keeps the list from being shown.
TEST_F(VantrelCommand, ListNamesWhatKeepsABundleFromWorking) {
  const std::string outside = dir_ / "outside";
  WriteFile(outside + "/script.sh", "#!/bin/sh\ncat\n", 0600);
  const std::string linked = Install(NamedSpec("Linked", "linked"));
  std::filesystem::remove(linked + "/Contents/Resources/script.sh");
  std::filesystem::create_symlink(outside + "/script.sh", linked + "/Contents/Resources/script.sh");
  const std::string far = Install(NamedSpec("Far", "far"));
  std::filesystem::remove_all(far + "/Contents/Resources");
  std::filesystem::create_symlink(outside, far + "/Contents/Resources");
  const std::string piped = Install(NamedSpec("Piped", "piped"));
  std::filesystem::remove(piped + "/Contents/Resources/script.sh");
  ASSERT_EQ(mkfifo((piped + "/Contents/Resources/script.sh").c_str(), 0600), 0);
  // The bundle registers another port than its entry names.
  const std::string differ = Install(NamedSpec("Differ", "entry port"));
  std::string differ_info = ReadFile(differ + "/Contents/Info.plist");
  const std::string registered = "<key>ServiceSkeletonPortName</key><string>entry port";
  differ_info.replace(differ_info.find(registered), registered.size(),
                      "<key>ServiceSkeletonPortName</key><string>other port");
  WriteFile(differ + "/Contents/Info.plist", differ_info);
  const std::string not_utf8 = Install(NamedSpec("Latin\xe9", "latin"));
  MakeDirs(bus_.ServiceFolder() + "/Fifo.service/Contents");
  ASSERT_EQ(mkfifo((bus_.ServiceFolder() + "/Fifo.service/Contents/Info.plist").c_str(), 0600), 0);
  // Registering reads every bundle, the FIFO's Info.plist too, without waiting on it.
  ASSERT_EQ(Register(linked).exit_status, 0);
  const std::string late = Install(NamedSpec("Late", "late"));

  const ProcessResult list = Vantrel({"list"});
  ASSERT_EQ(list.exit_status, 0) << list.err;
  std::map<std::string, std::string> problems;  // bundle -> problems
  std::istringstream rows(list.out);
  for (std::string row; std::getline(rows, row);) {
    const std::size_t bundle_end = row.rfind('\t', row.rfind('\t') - 1);
    const std::size_t bundle_start = row.rfind('\t', bundle_end - 1) + 1;
    problems[row.substr(bundle_start, bundle_end - bundle_start)] = row.substr(row.rfind('\t') + 1);
  }
  const std::string fifo_info = bus_.ServiceFolder() + "/Fifo.service/Contents/Info.plist";
  const std::map<std::string, std::string> expected = {
      {linked, "the script script.sh is refused: it is reached through a link that leads out of the bundle's "
               "Resources folder"},
      {far, "the script script.sh is refused: Contents/Resources is a link that leads out of the bundle"},
      {piped, "the script " + piped + "/Contents/Resources/script.sh is a FIFO, not a regular file"},
      {differ,
       "its port name entry port is not the one the bundle registers (ServiceSkeletonPortName other port), so the "
       "bus cannot start it"},
      {not_utf8, "its path is not UTF-8, and the bus cannot start a service from there; no activation file: the bus "
                 "cannot start it (run its Contents/MacOS program with -VANTREL_REGISTER_SERVICE)"},
      {bus_.ServiceFolder() + "/Fifo.service", fifo_info + " is a FIFO, not a regular file"},
      {late, "no activation file: the bus cannot start it (run its Contents/MacOS program with "
             "-VANTREL_REGISTER_SERVICE)"},
  };
  for (const auto& [bundle, text] : expected) EXPECT_EQ(problems[bundle], text) << bundle;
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
      {{"hotkey", "add", "--help"}, 0, "Usage: vantrel hotkey add [--force] [--replace] KEYS COMMAND..."},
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
