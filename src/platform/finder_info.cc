#include "platform/finder_info.h"

#include <sys/stat.h>

#include "platform/apple_double_file.h"

namespace vantrel {

OSType HFSTypeOfFile(const std::string& path) {
  // A folder's Finder information has a window rectangle where a file's has
  // its type, so only files have a type code.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return 0;
  const Result<AppleDouble> sidecar = ReadSidecar(path);
  if (!sidecar) return 0;
  const std::optional<FinderInfo> finder_info = sidecar->finder_info();
  return finder_info ? finder_info->type() : 0;
}

}  // namespace vantrel
