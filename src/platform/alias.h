// The alias facility: alias records kept in Finder alias files ("Alias Reference"
// plus its AppleDouble sidecar holding the resource fork and Finder information).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/file_url.h"
#include "platform/whole_file.h"

namespace vantrel {

// One alias record and its resolution settings.
struct AliasObject {
  std::string record;            // the 'alis' resource's bytes, opaque to callers
  std::uint32_t mount_flags = 0; // always 0 here: path first, user interaction allowed
};

// The 'alis' ID 0 resource of the file's own resource fork. nullopt when no
// file exists at `path`, it has no resource fork, or the fork has no 'alis' 0.
std::optional<AliasObject> LoadAlias(const std::string& path);

// The POSIX path of the item the record finds now; nullopt when it finds none.
// Never changes any file.
std::optional<std::string> ResolveAlias(const AliasObject& alias);

// A record for an existing file or folder; nullopt when `url` is absent or
// names nothing.
std::optional<AliasObject> MakeAlias(const std::optional<FileURL>& url);

// The files that make the alias file at `path`, written beside their places
// and not yet in them: its empty data file where there is none yet, then its
// sidecar with the record as 'alis' 0, the Finder type, creator and flags,
// and the target's icon when the target is an application, a file without a
// Finder type or one with a custom icon; whatever else an existing sidecar
// holds is kept. Committed in this order they save the alias. An error, and
// nothing written, when the parent folder is missing, something other than a
// regular file is at `path`, or an existing sidecar cannot be read (a damaged
// one is left alone rather than replaced).
Result<std::vector<StagedFile>> StageAliasFile(const AliasObject& alias, const std::string& path);

// Writes the alias file at `path`: StageAliasFile, then each file put in
// place. The error names the call and the file that failed.
Status SaveAlias(const AliasObject& alias, const std::string& path);

}  // namespace vantrel
