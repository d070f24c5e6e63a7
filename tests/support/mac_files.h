// Fixtures for the Mac file formats, built byte by byte the way the Mac's
// kernel, its copy library and other writers lay them out, and the
// independent readers (lsar, exiftool) that check what we write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// 32 Finder-information bytes with type, creator and flags; the rest zero.
std::string FinderInfoBytes(const std::string& type, const std::string& creator, std::uint16_t flags);

// The 286-byte fork the Mac's kernel writes to mean "no resources".
std::string BlankFork();

struct FixtureResource {
  std::string type;
  std::int16_t id;
  std::optional<std::string> name;
  std::string data;
};
// A resource fork as python-rsrcfork and the Resource Manager read it,
// written independently of our writer: data at 256, map after it.
std::string ResourceForkBytes(const std::vector<FixtureResource>& resources);

// One AppleDouble entry as it stands in a descriptor: explicit offsets allow
// damaged and reordered files.
struct FixtureEntry {
  std::uint32_t id;
  std::uint32_t offset;
  std::uint32_t length;
};
// Header with `filler`, the descriptors, then `body` placed from offset 0 of
// the file (the caller leaves room for the header in it).
std::string AppleDoubleBytes(const std::string& filler, const std::vector<FixtureEntry>& entries, std::string body);

// The 4096-byte sidecar the Mac's kernel writes: Finder information at 50
// followed by an extended-attribute block holding one attribute, then the fork.
std::string KernelSidecar(const std::string& finder_info, const std::string& attribute_name,
                          const std::string& attribute_value, const std::string& fork);

// An extended-attribute block with one attribute, for a Finder-information
// entry that starts at `entry_offset`: 32 Finder bytes, pad, header, entry, value.
std::string FinderInfoWithAttribute(std::uint32_t entry_offset, const std::string& finder_info,
                                    const std::string& attribute_name, const std::string& attribute_value);

// Alias records laid out as the Mac's Alias Manager writes them: version 2
// (fixed part, parent name, folder ID chain, HFS path, Unicode names, POSIX
// paths) for "doc.txt", and version 3 for the folder "Scripts".
std::string MacVersion2Record(const std::string& path_on_volume, const std::string& volume_path);
std::string MacVersion3Record();

// What `lsar -j` reports for a sidecar (it reads AppleDouble files itself).
struct LsarReport {
  bool ok = false;
  std::uint32_t type = 0;
  std::uint32_t creator = 0;
  std::uint32_t finder_flags = 0;
  std::uint64_t fork_size = 0;
  std::map<std::string, std::string> extended_attributes;  // besides com.apple.FinderInfo
  std::string raw;
};
LsarReport Lsar(const std::string& sidecar_path);

// `exiftool -v2` on a sidecar: the lines that list the resource map, or
// nullopt when exiftool is not installed.
std::optional<std::string> ExiftoolResourceListing(const std::string& sidecar_path);

}  // namespace vantrel::test
