// Localizable.strings bytes from anywhere: parsing never fails, and what it
// gives is always UTF-8, as the texts go on to dialogs and error replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/strings.h"
#include "formats/strings_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vantrel::StringsTable table =
      vantrel::ParseStringsTable(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [key, value] : table) {
    if (!vantrel::IsValidUtf8(key) || !vantrel::IsValidUtf8(value)) std::abort();
  }
  return 0;
}
