// Resource forks from anywhere: every offset is checked, and a fork that
// parses is written back with the same resources.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/resource_fork.h"

using vantrel::Resource;
using vantrel::ResourceFork;

namespace {

bool SameResource(const Resource& a, const Resource& b) {
  constexpr std::uint8_t kResChanged = 0x02;
  return a.type == b.type && a.id == b.id && a.name == b.name && a.data == b.data &&
         (a.attributes & ~kResChanged) == b.attributes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fork = ResourceFork::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fork) return 0;
  const auto written = fork->Serialize();
  if (!written) return 0;  // more than the format can address once repacked
  const auto reread = ResourceFork::Parse(*written);
  if (!reread || reread->resources().size() != fork->resources().size()) std::abort();
  // The writer groups resources by type; compare each with its counterpart.
  for (const Resource& resource : fork->resources()) {
    bool found = false;
    for (const Resource& other : reread->resources()) found |= SameResource(resource, other);
    if (!found) std::abort();
  }
  return 0;
}
