#include "formats/mime_database.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/strings.h"

namespace vantrel {
namespace {

// The pieces of `text` between `separator`s; a last empty piece is dropped,
// so that a file's final newline ends its last line.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

std::optional<MimeGlobMatch> BestGlobMatch(std::string_view globs2, const std::string& name) {
  std::optional<MimeGlobMatch> best;
  const std::string folded = LowercaseString(name);
  for (const std::string_view line : Split(globs2, '\n')) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> fields = Split(line, ':');
    if (fields.size() < 3 || fields[1] == "__NOGLOBS__") continue;
    const bool case_sensitive = fields.size() > 3 && fields[3].find("cs") != std::string_view::npos;
    const std::string glob(fields[2]);
    const std::string pattern = case_sensitive ? glob : LowercaseString(glob);
    if (fnmatch(pattern.c_str(), (case_sensitive ? name : folded).c_str(), 0) != 0) continue;
    MimeGlobMatch match{std::string(fields[1]), std::atoi(std::string(fields[0]).c_str()), glob.size()};
    if (!best || best->BeatenBy(match)) best = std::move(match);
  }
  return best;
}

std::optional<std::string> ListedIcon(std::string_view list, std::string_view mime) {
  for (const std::string_view line : Split(list, '\n')) {
    if (line.size() > mime.size() && line.starts_with(mime) && line[mime.size()] == ':') {
      return std::string(line.substr(mime.size() + 1));
    }
  }
  return std::nullopt;
}

}  // namespace vantrel
