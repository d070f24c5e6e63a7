// Big-endian integers inside byte strings, the byte order of every classic Mac
// format. Readers take offsets the caller has already checked with Fits().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::big_endian {

// True when [offset, offset + length) lies inside a buffer of `size` bytes;
// 64-bit arithmetic so that 32-bit fields read from a file cannot wrap.
inline bool Fits(std::size_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

inline std::uint8_t Get8(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

inline std::uint16_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>((Get8(bytes, at) << 8) | Get8(bytes, at + 1));
}

inline std::uint32_t Get24(std::string_view bytes, std::size_t at) {
  return (std::uint32_t(Get8(bytes, at)) << 16) | (std::uint32_t(Get8(bytes, at + 1)) << 8) | Get8(bytes, at + 2);
}

inline std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  return (std::uint32_t(Get16(bytes, at)) << 16) | Get16(bytes, at + 2);
}

inline std::uint64_t Get64(std::string_view bytes, std::size_t at) {
  return (std::uint64_t(Get32(bytes, at)) << 32) | Get32(bytes, at + 4);
}

inline void Set16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value);
}

inline void Set24(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value >> 16);
  Set16(bytes, at + 1, static_cast<std::uint16_t>(value));
}

inline void Set32(std::string& bytes, std::size_t at, std::uint32_t value) {
  Set16(bytes, at, static_cast<std::uint16_t>(value >> 16));
  Set16(bytes, at + 2, static_cast<std::uint16_t>(value));
}

inline void Put8(std::string& out, std::uint8_t value) { out += static_cast<char>(value); }

inline void Put16(std::string& out, std::uint16_t value) {
  out.resize(out.size() + 2);
  Set16(out, out.size() - 2, value);
}

inline void Put24(std::string& out, std::uint32_t value) {
  out.resize(out.size() + 3);
  Set24(out, out.size() - 3, value);
}

inline void Put32(std::string& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  Set32(out, out.size() - 4, value);
}

inline void Put64(std::string& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value >> 32));
  Put32(out, static_cast<std::uint32_t>(value));
}

}  // namespace vantrel::big_endian
