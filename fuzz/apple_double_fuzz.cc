// AppleDouble sidecars from anywhere (a zip, a share, a copied disk): parsing
// never trusts an entry it cannot hold, and what it keeps survives a rewrite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/apple_double.h"

using vantrel::AppleDouble;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = AppleDouble::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const auto reread = AppleDouble::Parse(parsed->Serialize());
  if (!reread) std::abort();
  const auto info = parsed->finder_info();
  if (info.has_value() != reread->finder_info().has_value()) std::abort();
  if (info && info->bytes() != reread->finder_info()->bytes()) std::abort();
  if (parsed->resource_fork() != reread->resource_fork()) std::abort();

  // A save changes the Finder information and the fork and nothing else.
  AppleDouble changed = *parsed;
  vantrel::FinderInfo new_info = info.value_or(vantrel::FinderInfo());
  new_info.set_flags(0x8400, 0x8400);
  changed.set_finder_info(new_info);
  changed.set_resource_fork("fork");
  const auto saved = AppleDouble::Parse(changed.Serialize());
  if (!saved || saved->finder_info()->bytes() != new_info.bytes() || saved->resource_fork() != "fork") std::abort();
  return 0;
}
