#include "install/installed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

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
    if (std::find(found.begin(), found.end(), (*it)[1]) == found.end()) found.push_back((*it)[1]);
  }
  return found;
}

}  // namespace

std::vector<std::string> VantrelCommands(const std::string& vantrel) {
  const std::string help = RunProcess({vantrel, "--help"}).out;
  const size_t start = help.find("Commands:\n");
  const size_t end = help.find("\n\n", start);
  EXPECT_NE(start, std::string::npos) << help;
  // A command's name is lower case; its operands are upper case.
  return Matches(help.substr(start, end - start), std::regex("\n  ([a-z]+(?: [a-z]+)?)"));
}

std::vector<std::string> CommandOptions(const std::string& vantrel, const std::string& command) {
  std::vector<std::string> arguments = Words(command);
  arguments.insert(arguments.begin(), vantrel);
  arguments.push_back("--help");
  const ProcessResult help = RunProcess(arguments);
  EXPECT_EQ(help.exit_status, 0) << command << ": " << help.err;
  // The option lines: "  -v, --verbose  ..." or "      --text STRING  ...".
  return Matches(help.out, std::regex("\n  (?:-[a-z], |    )(--[a-z][a-z-]*)"));
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string ReadCompressed(const std::string& path) {
  const ProcessResult unpacked = RunProcess({"/bin/gzip", "-dc", path});
  EXPECT_EQ(unpacked.exit_status, 0) << path << ": " << unpacked.err;
  return unpacked.out;
}

}  // namespace vantrel::test
