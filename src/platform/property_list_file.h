// Property-list files: read from disk, and replaced atomically.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "formats/property_list.h"

namespace vantrel::plist {

// Reads and parses a file. nullopt when it cannot be read or parsed.
std::optional<Value> ReadFile(const std::string& path);

// Writes `value` as XML to `path` atomically: a temporary file in the same
// folder, fsync, rename over the old file; an existing file's mode is kept.
// On failure the old file is untouched; a value XML cannot hold (WhyNotXml)
// is refused with one log line and fails as "encode" with EINVAL.
Status WriteXmlFileAtomically(const std::string& path, const Value& value);

}  // namespace vantrel::plist
