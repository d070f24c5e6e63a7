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

// The commands of `vantrel --help`, and the long options of
// `vantrel COMMAND --help` (without --help itself).
std::vector<std::string> VantrelCommands(const std::string& vantrel);
std::vector<std::string> CommandOptions(const std::string& vantrel, const std::string& command);

}  // namespace vantrel::test
