// Checks made on property-list bytes before libplist sees them, for what it
// would not survive: its binary reader, its tree teardown and its XML writer
// recurse once per level, so a deep enough file overflows the stack; and it
// asserts on a binary dictionary key that holds a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::plist {

// Arrays and dictionaries inside one another, the root counting as one level.
// Deep enough for any real property list, shallow enough for every recursion.
inline constexpr int kMaxNestingDepth = 512;

// Nodes a binary list may expand to: objects it references more than once are
// copied, so a few kilobytes could otherwise ask for billions of nodes.
inline constexpr std::size_t kMaxBinaryNodes = std::size_t{1} << 20;

// The first bytes of a binary property list.
inline constexpr std::string_view kBinaryMagic = "bplist00";

// True when the XML or binary property list in `bytes` cannot nest deeper than
// kMaxNestingDepth. A binary list must moreover expand to at most
// kMaxBinaryNodes nodes and have only strings without NUL as dictionary keys;
// one whose object table cannot be followed, or whose objects form a cycle, is
// refused too. XML is measured by its element structure, which can only
// overstate the depth of what libplist would build.
bool SafeForLibplist(std::string_view bytes);

// libplist cuts a binary list's string at its first NUL character. For a
// binary list SafeForLibplist accepted that holds such strings: their whole
// text (UTF-8) by object number, and the object numbers each array and
// dictionary references (a dictionary's keys, then its values), so that a
// reader can follow libplist's tree and the objects side by side.
struct BinaryStringsWithNul {
  std::uint64_t top = 0;
  std::map<std::uint64_t, std::string> texts;
  std::map<std::uint64_t, std::vector<std::uint64_t>> references;
};

// nullopt when `bytes` is no binary list, or has no string holding a NUL.
std::optional<BinaryStringsWithNul> FindBinaryStringsWithNul(std::string_view bytes);

}  // namespace vantrel::plist
