#include "formats/resource_fork.h"

#include <algorithm>

#include "base/big_endian.h"

namespace vantrel {
namespace {

using big_endian::Fits;
using big_endian::Get16;
using big_endian::Get32;

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kDataStart = 256;  // after the header and the two reserved areas
constexpr std::size_t kMapHeaderSize = 28;
constexpr std::size_t kTypeEntrySize = 8;
constexpr std::size_t kReferenceSize = 12;
constexpr std::uint16_t kNoName = 0xFFFF;
constexpr std::uint8_t kResChanged = 0x02;  // only meaningful in memory
constexpr std::size_t kMaxDataOffset = 1u << 24;
constexpr std::size_t kMaxNameListOffset = 0x7FFF;  // read as signed by the Resource Manager
constexpr std::string_view kBlankForkTag = "This resource fork intentionally left blank   ";

std::optional<std::string> NameAt(std::string_view map, std::size_t name_list, std::uint16_t offset) {
  if (offset == kNoName) return std::nullopt;
  return std::string(map.substr(name_list + offset + 1, big_endian::Get8(map, name_list + offset)));
}

bool NameFits(std::string_view map, std::size_t name_list, std::uint16_t offset) {
  if (offset == kNoName) return true;
  const std::uint64_t at = std::uint64_t{name_list} + offset;
  return Fits(map.size(), at, 1) && Fits(map.size(), at + 1, big_endian::Get8(map, at));
}

// The fork the Mac's kernel writes when a file has no resources: the empty
// map, the header copied into it, and a tag saying so.
std::string EmptyFork() {
  std::string header;
  big_endian::Put32(header, kDataStart);
  big_endian::Put32(header, kDataStart);
  big_endian::Put32(header, 0);
  big_endian::Put32(header, kMapHeaderSize + 2);
  std::string fork = header;
  fork += kBlankForkTag;
  fork.resize(kDataStart, '\0');
  fork += header;
  fork.resize(kDataStart + 24, '\0');
  big_endian::Put16(fork, kMapHeaderSize);
  big_endian::Put16(fork, kMapHeaderSize + 2);
  big_endian::Put16(fork, 0xFFFF);
  return fork;
}

}  // namespace

std::optional<ResourceFork> ResourceFork::Parse(std::string_view fork) {
  if (fork.size() < kHeaderSize) return std::nullopt;
  const std::uint32_t data_offset = Get32(fork, 0);
  const std::uint32_t map_offset = Get32(fork, 4);
  const std::uint32_t data_length = Get32(fork, 8);
  const std::uint32_t map_length = Get32(fork, 12);
  if (!Fits(fork.size(), data_offset, data_length) || !Fits(fork.size(), map_offset, map_length) ||
      map_length < kMapHeaderSize + 2) {
    return std::nullopt;
  }
  const std::string_view data = fork.substr(data_offset, data_length);
  const std::string_view map = fork.substr(map_offset, map_length);
  const std::size_t type_list = Get16(map, 24);
  const std::size_t name_list = Get16(map, 26);
  if (!Fits(map.size(), type_list, 2)) return std::nullopt;
  const std::size_t type_count = (Get16(map, type_list) + 1u) & 0xFFFF;
  if (!Fits(map.size(), type_list + 2, std::uint64_t{kTypeEntrySize} * type_count)) return std::nullopt;

  ResourceFork parsed;
  parsed.attributes_ = Get16(map, 22);
  std::uint64_t data_claimed = 0;
  for (std::size_t t = 0; t < type_count; ++t) {
    const std::size_t entry = type_list + 2 + kTypeEntrySize * t;
    const OSType type = Get32(map, entry);
    const std::size_t count = (Get16(map, entry + 4) + 1u) & 0xFFFF;
    const std::size_t references = type_list + Get16(map, entry + 6);
    if (!Fits(map.size(), references, std::uint64_t{kReferenceSize} * count)) return std::nullopt;
    for (std::size_t r = 0; r < count; ++r) {
      const std::size_t reference = references + kReferenceSize * r;
      const std::uint16_t name_offset = Get16(map, reference + 2);
      const std::uint32_t at = big_endian::Get24(map, reference + 5);
      if (!NameFits(map, name_list, name_offset) || !Fits(data.size(), at, 4)) return std::nullopt;
      const std::uint32_t length = Get32(data, at);
      data_claimed += 4 + std::uint64_t{length};
      // Real forks never share data; refusing overlap keeps a crafted map
      // from copying the same megabytes once per reference.
      if (!Fits(data.size(), at + 4, length) || data_claimed > data.size()) return std::nullopt;
      parsed.resources_.push_back({type, static_cast<std::int16_t>(Get16(map, reference)),
                                   NameAt(map, name_list, name_offset), big_endian::Get8(map, reference + 4),
                                   std::string(data.substr(at + 4, length))});
    }
  }
  return parsed;
}

const Resource* ResourceFork::Find(OSType type, std::int16_t id) const {
  for (const Resource& resource : resources_) {
    if (resource.type == type && resource.id == id) return &resource;
  }
  return nullptr;
}

void ResourceFork::Remove(OSType type, std::int16_t id) {
  std::erase_if(resources_, [&](const Resource& r) { return r.type == type && r.id == id; });
}

void ResourceFork::Add(Resource resource) { resources_.push_back(std::move(resource)); }

std::optional<std::string> ResourceFork::Serialize() const {
  if (resources_.empty()) return EmptyFork();
  std::vector<OSType> types;
  for (const Resource& resource : resources_) {
    if (std::find(types.begin(), types.end(), resource.type) == types.end()) types.push_back(resource.type);
  }
  if (types.size() > 0x10000) return std::nullopt;

  std::string data, type_list, references, names;
  big_endian::Put16(type_list, static_cast<std::uint16_t>(types.size() - 1));
  const std::size_t references_start = 2 + kTypeEntrySize * types.size();
  for (const OSType type : types) {
    const std::size_t first = references.size();
    std::size_t count = 0;
    for (const Resource& resource : resources_) {
      if (resource.type != type) continue;
      if (data.size() >= kMaxDataOffset || (resource.name && resource.name->size() > 255)) return std::nullopt;
      ++count;
      big_endian::Put16(references, static_cast<std::uint16_t>(resource.id));
      if (resource.name) {
        if (names.size() >= kNoName) return std::nullopt;
        big_endian::Put16(references, static_cast<std::uint16_t>(names.size()));
        big_endian::Put8(names, static_cast<std::uint8_t>(resource.name->size()));
        names += *resource.name;
      } else {
        big_endian::Put16(references, kNoName);
      }
      big_endian::Put8(references, resource.attributes & ~kResChanged);
      big_endian::Put24(references, static_cast<std::uint32_t>(data.size()));
      big_endian::Put32(references, 0);
      big_endian::Put32(data, static_cast<std::uint32_t>(resource.data.size()));
      data += resource.data;
    }
    if (count > 0x10000 || references_start + first > 0xFFFF) return std::nullopt;
    big_endian::Put32(type_list, type);
    big_endian::Put16(type_list, static_cast<std::uint16_t>(count - 1));
    big_endian::Put16(type_list, static_cast<std::uint16_t>(references_start + first));
  }
  const std::size_t name_list = kMapHeaderSize + type_list.size() + references.size();
  if (name_list > kMaxNameListOffset || data.size() > UINT32_MAX - kDataStart) return std::nullopt;

  std::string map(22, '\0');
  big_endian::Put16(map, attributes_);
  big_endian::Put16(map, kMapHeaderSize);
  big_endian::Put16(map, static_cast<std::uint16_t>(name_list));
  map += type_list + references + names;

  std::string fork;
  big_endian::Put32(fork, kDataStart);
  big_endian::Put32(fork, static_cast<std::uint32_t>(kDataStart + data.size()));
  big_endian::Put32(fork, static_cast<std::uint32_t>(data.size()));
  big_endian::Put32(fork, static_cast<std::uint32_t>(map.size()));
  fork.resize(kDataStart, '\0');
  return fork + data + map;
}

}  // namespace vantrel
