#include "platform/item_info.h"

#include <sys/stat.h>

#include "platform/file_identity.h"
#include "platform/file_manager.h"
#include "platform/finder_info.h"
#include "base/strings.h"

namespace vantrel {
namespace {

constexpr OSType kApplicationType = FourCharCode("APPL");

bool HasPackageExtension(const std::string& name) {
  for (const char* extension : {".app", ".service", ".bundle", ".framework", ".plugin"}) {
    if (HasSuffix(name, extension)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint32_t> ItemInfoFlags(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  std::uint32_t flags = 0;
  if (S_ISREG(info.st_mode)) {
    flags |= kLSItemInfoIsPlainFile;
    if (HFSTypeOfFile(path) == kApplicationType) flags |= kLSItemInfoIsApplication;
  } else if (S_ISDIR(info.st_mode)) {
    flags |= kLSItemInfoIsContainer;
    const std::string name = LowercaseString(DisplayNameAtPath(path));
    if (HasPackageExtension(name) || FileExistsAtPath(StringByAppendingPathComponent(path, "Contents/Info.plist"))) {
      flags |= kLSItemInfoIsPackage;
      if (HasSuffix(name, ".app")) flags |= kLSItemInfoIsApplication;
    }
    if (MountPointOf(path) == path) flags |= kLSItemInfoIsVolume;
  }
  return flags;
}

}  // namespace vantrel
