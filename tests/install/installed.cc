#include "install/installed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace vantrel::test {

std::string BuildDir() { return std::string(VANTREL_BIN_DIR) + "/.."; }

std::string InstallInto(const TempDir& dir) {
  const std::string prefix = dir / "prefix";
  const ProcessResult installed = RunProcess({VANTREL_CMAKE, "--install", BuildDir(), "--prefix", prefix});
  EXPECT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  return prefix;
}

namespace {

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    if ((*it)[1] != "--help" && std::find(found.begin(), found.end(), (*it)[1]) == found.end()) {
      found.push_back((*it)[1]);
    }
  }
  return found;
}

}  // namespace

std::vector<std::string> VantrelCommands(const std::string& vantrel) {
  const std::string help = RunProcess({vantrel, "--help"}).out;
  const size_t start = help.find("Commands:\n");
  const size_t end = help.find("\n\n", start);
  EXPECT_NE(start, std::string::npos) << help;
  return Matches(help.substr(start, end - start), std::regex("\n  ([a-z]+)"));
}

std::vector<std::string> CommandOptions(const std::string& vantrel, const std::string& command) {
  const ProcessResult help = RunProcess({vantrel, command, "--help"});
  EXPECT_EQ(help.exit_status, 0) << command << ": " << help.err;
  return Matches(help.out, std::regex("(--[a-z][a-z-]*)"));
}

}  // namespace vantrel::test
