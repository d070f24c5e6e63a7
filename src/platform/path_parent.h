// stringByDeletingLastPathComponent, for the alias facility's folder walks.
#pragma once

#include <string>

namespace vantrel {

// "/a/b" gives "/a", "/a" and "/" give "/", a bare name gives "". A trailing
// "/" is ignored.
inline std::string StringByDeletingLastPathComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace vantrel
