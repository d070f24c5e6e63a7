// The shell completions, installed and run by bash and fish: they offer every
// command, every option each command's help lists, file names where a file
// is asked for, and the titles of the installed services.
#include <gtest/gtest.h>

#include <algorithm>

#include "install/installed.h"
#include "bus/private_bus.h"

namespace vantrel::test {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

class Completions : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string prefix_ = InstallInto(dir_);
  std::string vantrel_ = prefix_ + "/bin/vantrel";
  RunOptions options_;

  RunOptions WithPath() const {
    RunOptions with_path = options_;
    with_path.set_environment["PATH"] = prefix_ + "/bin:/usr/bin:/bin";
    return with_path;
  }

  // What bash offers for the command line `words`, the last word being the
  // one typed so far.
  std::string BashOffers(const std::string& words) {
    const std::string script = "source '" + prefix_ + "/share/bash-completion/completions/vantrel'\n"
                               "COMP_WORDS=(" + words + ")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_vantrel\n"
                               "for word in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$word\"; done\n";
    const ProcessResult offered = RunProcess({"/bin/bash", "--norc", "--noprofile", "-c", script}, WithPath());
    EXPECT_EQ(offered.exit_status, 0) << offered.err;
    return offered.out;
  }

  // What fish offers for `line`, one "word<TAB>description" a line.
  std::string FishOffers(const std::string& line) {
    const std::string script = "source '" + prefix_ + "/share/fish/vendor_completions.d/vantrel.fish'\n"
                               "complete -C '" + line + "'\n";
    const ProcessResult offered = RunProcess({"/usr/bin/fish", "--no-config", "-c", script}, WithPath());
    EXPECT_EQ(offered.exit_status, 0) << offered.err;
    return offered.out;
  }

  // The words of fish's offer, without their descriptions.
  std::vector<std::string> FishWords(const std::string& line) {
    std::vector<std::string> words;
    for (const std::string& offer : Lines(FishOffers(line))) words.push_back(offer.substr(0, offer.find('\t')));
    return words;
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
};

TEST_F(Completions, LoadInBashAndOfferCommandsOptionsFilesAndTitles) {
  const std::string bash = prefix_ + "/share/bash-completion/completions/vantrel";
  const ProcessResult loaded =
      RunProcess({"/bin/bash", "--norc", "--noprofile", "-c", "source '" + bash + "' && complete -p vantrel"});
  EXPECT_EQ(loaded.out, "complete -F _vantrel vantrel\n") << loaded.err;

  EXPECT_EQ(BashOffers("vantrel per"), "perform\n");
  EXPECT_EQ(BashOffers("vantrel hotkey r"), "remove\n");
  EXPECT_EQ(BashOffers("vantrel log --f"), "--follow\n");
  EXPECT_EQ(BashOffers("vantrel perform 'x' --no"), "--notify\n--no-notify\n");
  // After an option that takes a value, the value, not another option.
  EXPECT_EQ(BashOffers("vantrel perform x --text --"), "");
  // A script is a file, --into a folder.
  MakeDirs(dir_ / "scripts/sub folder");
  WriteFile(dir_ / "scripts/shout.sh", "#!/bin/sh\n", 0755);
  EXPECT_EQ(BashOffers("vantrel create '" + dir_ / "scripts/sh" + "'"), dir_ / "scripts/shout.sh\n");
  EXPECT_EQ(BashOffers("vantrel create x --into '" + dir_ / "scripts/s" + "'"), dir_ / "scripts/sub folder\n");

  // Titles come from the installed services, quoted for the shell.
  PrivateBus bus(dir_ / "bus");
  WriteFile(dir_ / "upper.sh", "#!/bin/sh\ntr a-z A-Z\n", 0755);
  options_.set_environment = bus.environment();
  for (const char* title : {"Make Uppercase", "Make Lowercase", "Count"}) {
    ASSERT_EQ(RunProcess({vantrel_, "create", dir_ / "upper.sh", "--title", title}, options_).exit_status, 0);
  }
  EXPECT_EQ(BashOffers("vantrel perform Make\\ U"), "Make\\ Uppercase\n");
  EXPECT_EQ(BashOffers("vantrel log Ma"), "Make\\ Lowercase\nMake\\ Uppercase\n");
  EXPECT_EQ(Sorted(FishWords("vantrel perform Make\\\\ ")),
            (std::vector<std::string>{"Make Lowercase", "Make Uppercase"}));
}

// The completions know each command and option the help names: one added to
// the help but not offered fails here, and so does one offered but not in the
// help.
TEST_F(Completions, OfferExactlyTheCommandsAndOptionsOfTheHelp) {
  const std::vector<std::string> commands = VantrelCommands(vantrel_);
  ASSERT_FALSE(commands.empty());
  std::vector<std::string> first_words;
  for (const std::string& command : commands) {
    const std::string first = Words(command).front();
    if (std::find(first_words.begin(), first_words.end(), first) == first_words.end()) first_words.push_back(first);
  }
  std::vector<std::string> expected = first_words;
  expected.insert(expected.end(), {"--help", "--version"});
  EXPECT_EQ(Sorted(Words(BashOffers("vantrel ''"))), Sorted(expected));
  EXPECT_EQ(Sorted(FishWords("vantrel ")), Sorted(expected));

  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::vector<std::string> options = Sorted(CommandOptions(vantrel_, command));
    EXPECT_NE(std::find(options.begin(), options.end(), "--help"), options.end());
    EXPECT_EQ(Sorted(Words(BashOffers("vantrel " + command + " -"))), options);
    EXPECT_EQ(Sorted(FishWords("vantrel " + command + " -")), options);
  }
}

}  // namespace
}  // namespace vantrel::test
