// The shell completions: bash loads and uses them; every file knows every
// command and option that the command's help names.
#include <gtest/gtest.h>

#include "install/installed.h"
#include "bus/private_bus.h"

namespace vantrel::test {
namespace {

class Completions : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string prefix_ = InstallInto(dir_);
  std::string vantrel_ = prefix_ + "/bin/vantrel";

  // What bash offers for the command line `words`, the last word being the
  // one typed so far, with the installed completion and command.
  std::string BashOffers(const std::string& words, const RunOptions& options = {}) {
    const std::string script = "source '" + prefix_ + "/share/bash-completion/completions/vantrel'\n"
                               "COMP_WORDS=(" + words + ")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_vantrel\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    RunOptions with_path = options;
    with_path.set_environment["PATH"] = prefix_ + "/bin:/usr/bin:/bin";
    const ProcessResult offered = RunProcess({"/bin/bash", "--norc", "--noprofile", "-c", script}, with_path);
    EXPECT_EQ(offered.exit_status, 0) << offered.err;
    return offered.out;
  }
};

TEST_F(Completions, LoadInBashAndOfferCommandsOptionsAndTitles) {
  const std::string bash = prefix_ + "/share/bash-completion/completions/vantrel";
  const ProcessResult loaded =
      RunProcess({"/bin/bash", "--norc", "--noprofile", "-c", "source '" + bash + "' && complete -p vantrel"});
  EXPECT_EQ(loaded.out, "complete -F _vantrel vantrel\n") << loaded.err;

  EXPECT_EQ(BashOffers("vantrel per"), "perform\n");
  EXPECT_EQ(BashOffers("vantrel log --f"), "--follow\n");
  EXPECT_EQ(BashOffers("vantrel perform 'x' --no"), "--notify\n--no-notify\n");

  // Titles come from the installed services, quoted for the shell.
  PrivateBus bus(dir_ / "bus");
  WriteFile(dir_ / "upper.sh", "#!/bin/sh\ntr a-z A-Z\n", 0755);
  const RunOptions environment{.set_environment = bus.environment()};
  for (const char* title : {"Make Uppercase", "Make Lowercase", "Count"}) {
    ASSERT_EQ(RunProcess({vantrel_, "create", dir_ / "upper.sh", "--title", title}, environment).exit_status, 0);
  }
  EXPECT_EQ(BashOffers("vantrel perform Make\\ U", environment), "Make\\ Uppercase\n");
  EXPECT_EQ(BashOffers("vantrel log Ma", environment), "Make\\ Lowercase\nMake\\ Uppercase\n");
}

// A command or option added to the help but not to a completion file fails here.
TEST_F(Completions, KnowEveryCommandAndOption) {
  const std::string share = prefix_ + "/share/";
  const std::string bash = ReadFile(share + "bash-completion/completions/vantrel");
  const std::string zsh = ReadFile(share + "zsh/site-functions/_vantrel");
  const std::string fish = ReadFile(share + "fish/vendor_completions.d/vantrel.fish");
  for (const std::string& command : VantrelCommands(vantrel_)) {
    EXPECT_NE(bash.find(" " + command), std::string::npos) << command;
    EXPECT_NE(zsh.find("'" + command + ":"), std::string::npos) << command;
    EXPECT_NE(fish.find("-a " + command), std::string::npos) << command;
    for (const std::string& option : CommandOptions(vantrel_, command)) {
      EXPECT_NE(bash.find(option), std::string::npos) << command << " " << option;
      EXPECT_NE(zsh.find(option + "["), std::string::npos) << command << " " << option;
      EXPECT_NE(fish.find("-l " + option.substr(2)), std::string::npos) << command << " " << option;
    }
  }
}

}  // namespace
}  // namespace vantrel::test
