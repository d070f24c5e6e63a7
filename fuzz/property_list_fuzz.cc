// Property-list bytes from anywhere: whatever Parse accepts must also be
// writable and readable again, since a bundle's Info.plist is rewritten whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "formats/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<vantrel::plist::Value> value = vantrel::plist::Parse(bytes);
  if (!value) return 0;
  (void)vantrel::plist::Description(*value);
  const std::optional<std::string> xml = vantrel::plist::ToXml(*value);
  if (!xml || !vantrel::plist::Parse(*xml)) std::abort();
  return 0;
}
