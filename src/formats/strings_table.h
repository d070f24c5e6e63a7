// Localizable.strings: the translation tables of a bundle's .lproj folders.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantrel {

// Key to translated text, both UTF-8.
using StringsTable = std::map<std::string, std::string>;

// Parses the old-style text of a strings file: `"key" = "value";` entries
// (`"key";` alone maps the key to itself), /* */ and // comments, the escapes
// \" \\ \n \t \r and \U followed by four hex digits (a pair of UTF-16
// surrogates makes one character), and keys or values of letters, digits, "_"
// and "." left unquoted. The bytes are UTF-8, or UTF-16 of either byte order
// when a byte-order mark says so. A later entry replaces an earlier one with
// the same key. Never fails: a table damaged part-way gives the entries before
// the damage; bytes that are not text give an empty table.
StringsTable ParseStringsTable(std::string_view bytes);

}  // namespace vantrel
