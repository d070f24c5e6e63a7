// The XDG base folders for data: where icon themes and the MIME database live.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// The user's own data folder: $XDG_DATA_HOME when it is an absolute path,
// else .local/share under the folder `home` gives, asked only then (it may
// have to read the password database). An empty or relative value counts as
// unset, as the XDG rules ask.
std::string XdgDataHome(std::string (*home)());

// XdgDataHome(HomeDirectory()), then each of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share), most important first. Empty or
// relative values count as unset; a folder named twice is listed once.
std::vector<std::string> XdgDataFolders();

}  // namespace vantrel
