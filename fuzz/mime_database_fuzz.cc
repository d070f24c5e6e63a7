// The shared MIME database's text files as an installed package may leave
// them: globs2 lines matched against a file name, and icon lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/mime_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the file name to type; the rest is the database file.
  const std::size_t newline = input.find('\n');
  const std::string name(input.substr(0, newline));
  const std::string_view text = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const std::optional<vantrel::MimeGlobMatch> match = vantrel::BestGlobMatch(text, name);
  if (match) {
    // The type came from the text, so the same text read as an icon list
    // has a line for it or none, never an answer that is not in it.
    const std::optional<std::string> icon = vantrel::ListedIcon(text, match->type);
    if (icon && text.find(match->type + ":" + *icon) == std::string_view::npos) std::abort();
  }
  (void)vantrel::ListedIcon(text, name);
  return 0;
}
