// What kind of item a path names, as Launch Services would tell it
// (LSCopyItemInfoForURL with kLSRequestBasicFlagsOnly).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

enum ItemInfoFlag : std::uint32_t {
  kLSItemInfoIsPlainFile = 0x1,
  kLSItemInfoIsPackage = 0x2,
  kLSItemInfoIsApplication = 0x4,
  kLSItemInfoIsContainer = 0x8,
  kLSItemInfoIsVolume = 0x1000,
};

// The flags for what `path` names, links followed; nullopt when nothing is
// there. A package is a folder with Contents/Info.plist or a package
// extension; an application is a package ending in ".app" or a plain file of
// Finder type 'APPL'; a volume is a mount point.
std::optional<std::uint32_t> ItemInfoFlags(const std::string& path);

}  // namespace vantrel
