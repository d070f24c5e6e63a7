// The XDG base folders for data: where icon themes and the MIME database live.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// $XDG_DATA_HOME (default $HOME/.local/share), then each of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share), most important first. Empty or
// relative values count as unset; a folder named twice is listed once.
std::vector<std::string> XdgDataFolders();

}  // namespace vantrel
