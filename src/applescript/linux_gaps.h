// What a script holds that can only fail on Linux, found before it runs, so
// that the person who installs it hears of it then and not from a user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One line per statement that raises an error whenever it runs here: a
// command this system does not have, a tell to an application, a shell
// command with administrator privileges. Each reads "line 4, column 3: the
// command “say” is not supported on Linux". Empty for a script that does not
// compile, whose error says more.
std::vector<std::string> StatementsThatFailOnLinux(std::string_view source);

}  // namespace vantrel
