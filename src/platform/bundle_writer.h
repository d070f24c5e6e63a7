// The one writer of what the makers of a bundle change in it: the script,
// the alias reference with its sidecar, and the keys of Info.plist that say
// where the script comes from. `vantrel create`, `vantrel update` and the
// choice prompt all write through here, so the three agree on the layout and
// the keys, and each write is whole or not at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"
#include "formats/property_list.h"
#include "platform/alias.h"

namespace vantrel {

// Larger than any script a person writes; past it, a file is no script.
inline constexpr std::size_t kLargestScriptFile = std::size_t{64} << 20;

// What the keys of Contents/Info.plist are set in.
enum class InfoPlistBase {
  kOnDisk,            // the file as it is, which must read as a dictionary
  kOnDiskIfReadable,  // the same; one that does not is left as it is, the rest still written
  kNew,               // a new file holding the keys alone
};

struct BundleChange {
  // The file at `source` copied in as Contents/Resources/<name>, with the
  // source's permission bits.
  struct ScriptCopy {
    std::string source;
    std::string name;
  };
  std::optional<ScriptCopy> script;
  // Saved as Contents/Resources/Alias Reference.
  std::optional<AliasObject> alias;
  // Top-level keys set in Contents/Info.plist, every other key kept; none
  // leaves the file alone.
  plist::Dictionary info_keys;
  InfoPlistBase info_base = InfoPlistBase::kOnDisk;
};

// Writes `change` into the bundle at `bundle_path`. Each file is first
// written in full beside its place, through a random exclusive temporary
// file, and only once all are written are they put in place: the script,
// the alias, then Info.plist. So a source or an Info.plist that cannot be
// read, a disk that is full, or a value that XML cannot hold leaves the
// bundle as it was. The error names the call and the file.
Status WriteBundleChange(const std::string& bundle_path, const BundleChange& change);

// Where a bundle's script comes from.
enum class ScriptOrigin {
  kCopied,      // copied into Resources; VantrelScriptSource says from where
  kReferenced,  // run where it lies: the alias reference and ServiceSkeletonOriginalScriptPath
};

// The origin a bundle's Info.plist declares: kReferenced only for
// ServiceSkeletonReferenceType "ref".
ScriptOrigin ScriptOriginOf(const plist::Dictionary& info);

// The path the bundle's script was last taken from, by its origin's key.
std::optional<std::string> ScriptSourceOf(const plist::Dictionary& info);

// Sets in `change` what records that the script comes from `script_path`:
// for kReferenced an alias to it (left out where none can be made), the
// reference type "ref" and its path as ServiceSkeletonOriginalScriptPath; for
// kCopied its path as VantrelScriptSource.
void RecordScriptOrigin(BundleChange* change, ScriptOrigin origin, const std::string& script_path);

}  // namespace vantrel
