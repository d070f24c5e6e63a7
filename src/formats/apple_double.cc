#include "formats/apple_double.h"

#include "base/big_endian.h"

namespace vantrel {
namespace {

using big_endian::Fits;
using big_endian::Get32;

constexpr std::uint32_t kAppleDoubleMagic = 0x00051607;
constexpr std::uint32_t kVersion2 = 0x00020000;
constexpr std::size_t kHeaderSize = 26;  // magic, version, filler, entry count
constexpr std::size_t kDescriptorSize = 12;
constexpr std::uint32_t kResourceForkId = 2;
constexpr std::uint32_t kFinderInfoId = 9;
constexpr char kMacFiller[] = "Mac OS X        ";

// The "no fork" fork: an empty resource map tagged at offset 16.
constexpr std::size_t kBlankForkSize = 286;
constexpr std::string_view kBlankForkTag = "This resource fork intentionally left blank";

// The extended-attribute block follows the 32 Finder-information bytes and 2
// pad bytes; its offsets are absolute file offsets.
constexpr std::size_t kAttrHeaderAt = FinderInfo::kSize + 2;
constexpr std::size_t kAttrHeaderSize = 36;
constexpr std::size_t kAttrEntryFixedSize = 11;


// Moves the absolute offsets of an extended-attribute block by `delta`, for an
// entry that now starts elsewhere. A block that does not parse is left as it is.
void ShiftAttributeOffsets(std::string& data, std::int64_t delta) {
  if (delta == 0 || !Fits(data.size(), kAttrHeaderAt, kAttrHeaderSize) ||
      data.compare(kAttrHeaderAt, 4, "ATTR") != 0) {
    return;
  }
  auto shift = [&](std::size_t at) {
    big_endian::Set32(data, at, static_cast<std::uint32_t>(Get32(data, at) + delta));
  };
  shift(kAttrHeaderAt + 8);   // total_size
  shift(kAttrHeaderAt + 12);  // data_start
  const std::uint16_t count = big_endian::Get16(data, kAttrHeaderAt + 34);
  std::size_t at = kAttrHeaderAt + kAttrHeaderSize;
  for (std::uint16_t i = 0; i < count && Fits(data.size(), at, kAttrEntryFixedSize); ++i) {
    shift(at);
    at += (kAttrEntryFixedSize + big_endian::Get8(data, at + 10) + 3) & ~std::size_t{3};
  }
}

bool IsBlankFork(std::string_view fork) {
  return fork.size() == kBlankForkSize && fork.substr(16, kBlankForkTag.size()) == kBlankForkTag;
}

}  // namespace

OSType FinderInfo::type() const { return Get32(bytes_, 0); }
OSType FinderInfo::creator() const { return Get32(bytes_, 4); }
std::uint16_t FinderInfo::flags() const { return big_endian::Get16(bytes_, 8); }
void FinderInfo::set_type(OSType type) { big_endian::Set32(bytes_, 0, type); }
void FinderInfo::set_creator(OSType creator) { big_endian::Set32(bytes_, 4, creator); }
void FinderInfo::set_flags(std::uint16_t flags, std::uint16_t mask) {
  big_endian::Set16(bytes_, 8, static_cast<std::uint16_t>((this->flags() & ~mask) | (flags & mask)));
}

AppleDouble::AppleDouble() : filler_(kMacFiller, 16) {
  entries_.push_back({kFinderInfoId, 0, FinderInfo().bytes()});
  entries_.push_back({kResourceForkId, 0, std::string()});
}

std::optional<AppleDouble> AppleDouble::Parse(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || Get32(bytes, 0) != kAppleDoubleMagic || Get32(bytes, 4) != kVersion2) {
    return std::nullopt;
  }
  const std::uint16_t count = big_endian::Get16(bytes, 24);
  const std::size_t table_end = kHeaderSize + kDescriptorSize * count;
  if (table_end > bytes.size()) return std::nullopt;
  AppleDouble sidecar;
  sidecar.filler_ = std::string(bytes.substr(8, 16));
  sidecar.entries_.clear();
  for (std::size_t at = kHeaderSize; at < table_end; at += kDescriptorSize) {
    const std::uint32_t id = Get32(bytes, at);
    const std::uint32_t offset = Get32(bytes, at + 4);
    const std::uint32_t length = Get32(bytes, at + 8);
    if (id == 0 || offset < table_end || !Fits(bytes.size(), offset, length)) continue;
    sidecar.entries_.push_back({id, offset, std::string(bytes.substr(offset, length))});
  }
  return sidecar;
}

std::optional<FinderInfo> AppleDouble::finder_info() const {
  for (const Entry& entry : entries_) {
    if (entry.id == kFinderInfoId && entry.data.size() >= FinderInfo::kSize) {
      return FinderInfo(entry.data.substr(0, FinderInfo::kSize));
    }
  }
  return std::nullopt;
}

std::optional<std::string> AppleDouble::resource_fork() const {
  for (const Entry& entry : entries_) {
    if (entry.id != kResourceForkId) continue;
    if (entry.data.empty() || IsBlankFork(entry.data)) return std::nullopt;
    return entry.data;
  }
  return std::nullopt;
}

AppleDouble::Entry* AppleDouble::FindEntry(std::uint32_t id) {
  for (Entry& entry : entries_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

void AppleDouble::set_finder_info(const FinderInfo& info) {
  for (Entry& entry : entries_) {
    if (entry.id == kFinderInfoId && entry.data.size() >= FinderInfo::kSize) {
      entry.data.replace(0, FinderInfo::kSize, info.bytes());
      return;
    }
  }
  if (Entry* short_entry = FindEntry(kFinderInfoId)) {
    short_entry->data = info.bytes();
    return;
  }
  entries_.insert(entries_.begin(), Entry{kFinderInfoId, 0, info.bytes()});
}

void AppleDouble::set_resource_fork(std::string fork) {
  if (Entry* entry = FindEntry(kResourceForkId)) {
    entry->data = std::move(fork);
    return;
  }
  entries_.push_back({kResourceForkId, 0, std::move(fork)});
}

std::string AppleDouble::Serialize() const {
  std::string out;
  big_endian::Put32(out, kAppleDoubleMagic);
  big_endian::Put32(out, kVersion2);
  out += filler_;
  big_endian::Put16(out, static_cast<std::uint16_t>(entries_.size()));
  std::size_t offset = kHeaderSize + kDescriptorSize * entries_.size();
  for (const Entry& entry : entries_) {
    big_endian::Put32(out, entry.id);
    big_endian::Put32(out, static_cast<std::uint32_t>(offset));
    big_endian::Put32(out, static_cast<std::uint32_t>(entry.data.size()));
    offset += entry.data.size();
  }
  for (const Entry& entry : entries_) {
    if (entry.id == kFinderInfoId && entry.source_offset != 0) {
      std::string data = entry.data;
      ShiftAttributeOffsets(data, std::int64_t(out.size()) - entry.source_offset);
      out += data;
    } else {
      out += entry.data;
    }
  }
  return out;
}

}  // namespace vantrel
