// Property-list files: read from disk, and replaced atomically.
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/result.h"
#include "formats/property_list.h"

namespace vantrel::plist {

// Reads and parses a regular file (never waiting on a FIFO or a device).
// The error names the read that failed (as ReadWholeFile's), or is ("parse",
// path, EINVAL) for bytes that are no property list. `info`, when given, gets
// the fstat of the file that was read.
Result<Value> ReadFile(const std::string& path, struct stat* info = nullptr);

// The root dictionary of the property-list file at `path`. The error names
// the read that failed (as ReadWholeFile's), or is ("parse", path, EINVAL)
// for bytes that are no property list or whose root is no dictionary.
Result<Dictionary> ReadDictionaryFile(const std::string& path);

// Writes `value` as XML to `path` atomically: a temporary file in the same
// folder, fsync, rename over the old file; an existing file's mode is kept.
// On failure the old file is untouched; a value XML cannot hold (WhyNotXml)
// is refused with one log line and fails as "encode" with EINVAL.
Status WriteXmlFileAtomically(const std::string& path, const Value& value);

// The XML bytes WriteXmlFileAtomically writes for `value` at `path`, or its
// "encode" error (logged) for a value XML cannot hold.
Result<std::string> XmlFileBytes(const std::string& path, const Value& value);

}  // namespace vantrel::plist
