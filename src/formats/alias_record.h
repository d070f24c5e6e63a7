// Alias records ('alis' resources): Apple's version 2 layout with its tagged
// extra data, which we write, and versions 2 and 3 as a Mac writes them,
// which we read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_identity.h"
#include "base/four_char_code.h"

namespace vantrel {

enum class AliasKind : std::uint16_t { kFile = 0, kFolder = 1 };

// The fields of a record this system writes or reads; text is UTF-8.
struct AliasRecord {
  AliasKind kind = AliasKind::kFile;
  std::string volume_name;
  std::string target_name;
  std::string parent_name;
  std::optional<std::string> volume_path;     // where the volume is mounted
  std::optional<std::string> path_on_volume;  // the target below it
  std::uint32_t target_creation_date = 0;     // Mac seconds, local time
  OSType type = 0;
  OSType creator = 0;
  // Our own: where the target and its folder are, on this machine.
  std::optional<FileIdentity> target_identity;
  std::optional<FileIdentity> parent_identity;

  // The target's absolute path: the mount point joined with the path on the
  // volume. nullopt without a path on the volume.
  std::optional<std::string> PosixPath() const;
};

// Version 2 bytes for `record`. nullopt when it does not fit the format
// (a record is at most 65 535 bytes).
std::optional<std::string> EncodeAliasRecord(const AliasRecord& record);

// The fields of a version 2 or 3 record. nullopt when the bytes are no alias
// record: short, another version, sizes that disagree, a tag running past
// the record's end.
std::optional<AliasRecord> ParseAliasRecord(std::string_view bytes);

}  // namespace vantrel
