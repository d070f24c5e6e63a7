// The resource file format: a resource fork's header, data area and map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/four_char_code.h"

namespace vantrel {

struct Resource {
  OSType type = 0;
  std::int16_t id = 0;
  std::optional<std::string> name;  // nullopt: the resource has no name
  std::uint8_t attributes = 0;
  std::string data;
};

class ResourceFork {
 public:
  // A fork with no resources.
  ResourceFork() = default;

  // nullopt when any offset or length in the header or the map points outside
  // the fork, a resource's data lies outside the data area, or the resources
  // claim more data than the area holds (references sharing data).
  static std::optional<ResourceFork> Parse(std::string_view fork);

  const std::vector<Resource>& resources() const { return resources_; }
  // The first resource of `type` and `id`, or null.
  const Resource* Find(OSType type, std::int16_t id) const;
  // Removes every resource of `type` and `id`.
  void Remove(OSType type, std::int16_t id);
  // Adds after the others; with Remove first it replaces.
  void Add(Resource resource);

  // The fork's bytes: data at 256, the map right after it, types in the order
  // they first appear, reserved fields zero. A fork without resources is the
  // 286-byte one the Mac writes. nullopt when the resources do not fit the
  // format (16 MiB of data, 32 KiB of map before the names, 255-byte names).
  std::optional<std::string> Serialize() const;

 private:
  std::uint16_t attributes_ = 0;  // the fork's attribute word, kept as read
  std::vector<Resource> resources_;
};

}  // namespace vantrel
