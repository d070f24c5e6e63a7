#include "platform/xdg_data_folders.h"

#include <algorithm>
#include <cstdlib>

#include "platform/file_manager.h"

namespace vantrel {

std::string XdgDataHome(std::string (*home)()) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return data_home;
  return StringByAppendingPathComponent(home(), ".local/share");
}

std::vector<std::string> XdgDataFolders() {
  std::vector<std::string> folders;
  auto add = [&](const std::string& folder) {
    if (!folder.starts_with('/')) return;
    const std::string clean = StringByStandardizingPath(folder);
    if (std::find(folders.begin(), folders.end(), clean) == folders.end()) folders.push_back(clean);
  };
  add(XdgDataHome(HomeDirectory));
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = data_dirs != nullptr && data_dirs[0] == '/' ? data_dirs : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    add(dirs.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace vantrel
