// `cmake --install` into a temporary prefix: every file in place, and the
// installed command makes, runs and shows the log of a service on its own.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "install/installed.h"
#include "platform/service_log.h"
#include "bus/private_bus.h"

namespace vantrel::test {
namespace {

constexpr off_t kBundleExecutableLimit = 2 << 20;

off_t SizeOf(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The whole lines of `text` that are NSLog lines.
std::vector<std::string> NSLogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!LogMessages(line).empty()) lines.push_back(line);
  }
  return lines;
}

class Installed : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string prefix_ = InstallInto(dir_);
  std::string vantrel_ = prefix_ + "/bin/vantrel";
};

TEST_F(Installed, PutsEveryFileInPlace) {
  for (const char* file : {"bin/vantrel", "lib/vantrel/vantrel-service", "share/man/man1/vantrel.1.gz",
                           "share/man/man1/vantrel-service.1.gz", "share/man/man5/vantrel-service.5.gz",
                           "share/bash-completion/completions/vantrel", "share/zsh/site-functions/_vantrel",
                           "share/fish/vendor_completions.d/vantrel.fish", "share/doc/vantrel/README.md",
                           "share/doc/vantrel/copyright", "share/doc/vantrel/changelog.Debian.gz",
                           "share/doc/vantrel/examples/uppercase.applescript", "share/doc/vantrel/examples/README.md"}) {
    EXPECT_GT(SizeOf(prefix_ + "/" + file), 0) << file;
  }
  const std::string service = prefix_ + "/lib/vantrel/vantrel-service";
  EXPECT_LT(SizeOf(service), kBundleExecutableLimit);
  EXPECT_EQ(access(service.c_str(), X_OK), 0);
  EXPECT_EQ(RunProcess({vantrel_, "--version"}).out, "vantrel " VANTREL_VERSION "\n");
  EXPECT_EQ(RunProcess({service, "--version"}).out, "vantrel-service " VANTREL_VERSION "\n");
}

// The man pages come from the programs' help, so every command and option is in them.
TEST_F(Installed, ManPagesShowEveryCommandAndOption) {
  const std::string page = ReadCompressed(prefix_ + "/share/man/man1/vantrel.1.gz");
  EXPECT_NE(page.find(".TH VANTREL \"1\""), std::string::npos) << page.substr(0, 300);
  const size_t synopsis = page.find(".SH SYNOPSIS");
  const std::string synopsis_text = page.substr(synopsis, page.find(".SH", synopsis + 1) - synopsis);
  for (const std::string& command : VantrelCommands(vantrel_)) {
    EXPECT_NE(page.find(".SS \"vantrel " + command + "\""), std::string::npos) << command;
    EXPECT_NE(synopsis_text.find("\nvantrel " + command), std::string::npos) << command << " in " << synopsis_text;
    for (const std::string& option : CommandOptions(vantrel_, command)) {
      // Roff writes each "-" of an option as "\-".
      std::string roff;
      for (const char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(page.find(roff), std::string::npos) << command << " " << option;
    }
  }
  EXPECT_NE(page.find(".BR vantrel-service (5)"), std::string::npos);
  const std::string service_page = ReadCompressed(prefix_ + "/share/man/man1/vantrel-service.1.gz");
  EXPECT_NE(service_page.find("VANTREL_REGISTER_SERVICE"), std::string::npos);
}

// Every Info.plist key the programs read, as the sources name them, is told
// in the bundle's page: a key added to the code but not to the page fails.
TEST_F(Installed, BundlePageTellsEveryInfoPlistKey) {
  const std::string page = ReadCompressed(prefix_ + "/share/man/man5/vantrel-service.5.gz");
  std::vector<std::string> keys;
  const std::regex declared("k\\w+Key\\[\\] = \"(\\w+)\"");
  const std::regex read("(?:WholeNumber|ObjectForKey|StringForKey)\\((?:info|entry), \"(\\w+)\"");
  for (const auto& file : std::filesystem::recursive_directory_iterator(std::string(VANTREL_SOURCE_DIR) + "/src")) {
    if (!file.is_regular_file()) continue;
    const std::string text = ReadFile(file.path());
    const bool layout = file.path().filename() == "bundle_layout.h";
    for (const std::regex* pattern : {&declared, &read}) {
      if (pattern == &declared && !layout) continue;
      for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it) keys.push_back((*it)[1]);
    }
  }
  // Those the page must hold at the least; the scan finds them all.
  for (const char* key : {"NSTimeout", "VantrelIdleExitSeconds", "VantrelMaxRequestBytes", "NSServices"}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  }
  // Each as the head of its entry, with its type: `.BR Key " (type; default)"`,
  // or in bold inside another's (NSMenuItem's "default").
  for (const std::string& key : keys) {
    const bool told = page.find(".BR " + key + " \" (") != std::string::npos ||
                      page.find(".B " + key + "\n") != std::string::npos;
    EXPECT_TRUE(told) << key;
  }
  for (const char* part : {".SH SWITCHES", "\\-VANTREL_REGISTER_SERVICE", ".SH ACTIVATION FILE", ".SH LOGS"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

// The installed command, away from the build tree: create copies the small
// stripped executable, the bus starts it, and `vantrel log` finds its lines.
TEST_F(Installed, MakesAServiceThatAnswersAndKeepsItsLog) {
  // A state folder of this test's own, which the bus hands on to the service.
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  PrivateBus bus(dir_ / "bus");
  const RunOptions environment{.set_environment = bus.environment()};
  const std::string script = dir_ / "scripts/shout.sh";
  WriteFile(script, "#!/bin/sh\ntr a-z A-Z\n", 0755);

  const ProcessResult created = RunProcess({vantrel_, "create", script, "--title", "Shout"}, environment);
  ASSERT_EQ(created.exit_status, 0) << created.err;
  const std::string executable = bus.ServiceFolder() + "/Shout.service/Contents/MacOS/Shout";
  EXPECT_GT(SizeOf(executable), 0);
  EXPECT_LT(SizeOf(executable), kBundleExecutableLimit);

  RunOptions perform = environment;
  perform.input = "quiet words";
  const ProcessResult performed = RunProcess({vantrel_, "perform", "Shout"}, perform);
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(performed.out, "QUIET WORDS");

  if (JournalRuns()) GTEST_SKIP() << "the lines went to the journal";
  // Where no journal runs, the lines are in the state folder's file, and
  // still on the bus's standard error, once each.
  const std::string log_file = ServiceLogFile("Shout");
  const std::vector<std::string> kept = LogMessages(ReadFile(log_file));
  ASSERT_FALSE(kept.empty());
  const std::vector<std::string> file_lines = NSLogLines(ReadFile(log_file));
  for (const std::string& line : NSLogLines(ReadFile(bus.LogPath()))) {
    EXPECT_EQ(std::count(file_lines.begin(), file_lines.end(), line), 1) << line;
  }

  const ProcessResult log = RunProcess({vantrel_, "log", "Shout"}, environment);
  EXPECT_EQ(log.exit_status, 0) << log.err;
  EXPECT_EQ(LogMessages(log.out), kept);
  const ProcessResult last = RunProcess({vantrel_, "log", "Shout", "--lines", "1"}, environment);
  EXPECT_EQ(LogMessages(last.out), std::vector<std::string>{kept.back()});

  // Still there once the bundle is gone, under the title it had.
  std::filesystem::remove_all(bus.ServiceFolder() + "/Shout.service");
  EXPECT_EQ(LogMessages(RunProcess({vantrel_, "log", "Shout"}, environment).out), kept);
  const ProcessResult unknown = RunProcess({vantrel_, "log", "Whisper"}, environment);
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_NE(unknown.err.find("no service titled \"Whisper\""), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace vantrel::test
