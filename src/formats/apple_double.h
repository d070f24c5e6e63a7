// AppleDouble version 2 sidecars: "dir/._name" holds the Finder information
// and resource fork of "dir/name", as the Mac writes them on volumes without
// forks. This is the one reader and writer of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/four_char_code.h"

namespace vantrel {

// Finder flags this system reads or writes.
inline constexpr std::uint16_t kHasCustomIcon = 0x0400;
inline constexpr std::uint16_t kIsAlias = 0x8000;

// The 32 bytes of a file's Finder information (FInfo + FXInfo). Only type,
// creator and flags are looked at; every other byte is carried unchanged.
class FinderInfo {
 public:
  static constexpr std::size_t kSize = 32;

  FinderInfo() : bytes_(kSize, '\0') {}
  // `bytes` must hold exactly kSize bytes.
  explicit FinderInfo(std::string bytes) : bytes_(std::move(bytes)) {}

  OSType type() const;
  OSType creator() const;
  std::uint16_t flags() const;
  void set_type(OSType type);
  void set_creator(OSType creator);
  // Sets the bits of `mask` to those of `flags`; the other bits stay.
  void set_flags(std::uint16_t flags, std::uint16_t mask);

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class AppleDouble {
 public:
  // A new sidecar in the Mac's compact layout: an all-zero Finder information
  // entry and an empty resource-fork entry.
  AppleDouble();

  // nullopt when `bytes` do not start with an AppleDouble version 2 header
  // whose descriptor table fits. Entries of ID 0, entries that start inside
  // the header or reach past the end are dropped, not trusted.
  static std::optional<AppleDouble> Parse(std::string_view bytes);

  // The first Finder-information entry of at least 32 bytes; nullopt if none.
  std::optional<FinderInfo> finder_info() const;
  // The resource fork; nullopt when there is none, it is empty, or it is the
  // 286-byte fork the Mac writes to say "no fork".
  std::optional<std::string> resource_fork() const;

  // Replace the first 32 bytes of the Finder-information entry (adding one in
  // front when there is none); whatever the entry holds after them, such as
  // the Mac's extended-attribute block, stays.
  void set_finder_info(const FinderInfo& info);
  // Replaces the resource-fork entry's bytes, adding the entry last when
  // there is none.
  void set_resource_fork(std::string fork);

  // The sidecar's bytes: the header with the filler read, then each entry's
  // data back to back in descriptor order. Absolute offsets inside the
  // extended-attribute block follow their entry if it moves.
  std::string Serialize() const;

 private:
  struct Entry {
    std::uint32_t id;
    std::uint32_t source_offset;  // where the data stood in the parsed file
    std::string data;
  };
  Entry* FindEntry(std::uint32_t id);

  std::string filler_;
  std::vector<Entry> entries_;
};

}  // namespace vantrel
