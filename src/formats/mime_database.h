// The text files of the shared MIME database (freedesktop.org) that name a
// file's type and its icon: "globs2", "icons" and "generic-icons".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The type a globs2 file gives a file name, with what ranks it against the
// answers of other files.
struct MimeGlobMatch {
  std::string type;
  int weight = 0;
  std::size_t glob_length = 0;

  // The heavier glob wins, then the longer among equals.
  bool BeatenBy(const MimeGlobMatch& other) const {
    return other.weight > weight || (other.weight == weight && other.glob_length > glob_length);
  }
};

// The best match for `name` in a globs2 file ("weight:type:glob[:flags]"
// lines; "cs" among the flags makes the glob case-sensitive).
std::optional<MimeGlobMatch> BestGlobMatch(std::string_view globs2, const std::string& name);

// What an "icons" or "generic-icons" file ("type:icon" lines) lists for `mime`.
std::optional<std::string> ListedIcon(std::string_view list, std::string_view mime);

}  // namespace vantrel
