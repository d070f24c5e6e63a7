// Vantrel installed by `cmake --install` into a temporary prefix, and the
// commands that ask about it.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantrel::test {

// The build folder (the parent of build/bin).
std::string BuildDir();

// Installs the build into <dir>/prefix; aborts the test when that fails.
// Returns the prefix.
std::string InstallInto(const TempDir& dir);

// The commands of `vantrel --help`, a subcommand with its group ("hotkey
// add"), and the long options that `vantrel COMMAND --help` lists, --help
// among them.
std::vector<std::string> VantrelCommands(const std::string& vantrel);
std::vector<std::string> CommandOptions(const std::string& vantrel, const std::string& command);

// The words of `text` split at blanks.
std::vector<std::string> Words(const std::string& text);

// The text of a gzip-compressed file.
std::string ReadCompressed(const std::string& path);

}  // namespace vantrel::test
