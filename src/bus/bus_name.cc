#include "bus/bus_name.h"

#include <cstdint>
#include <cstdio>

namespace vantrel {
namespace {

constexpr size_t kMaxBusNameLength = 255;
constexpr size_t kKeptElementLength = 200;

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string EscapeElement(std::string_view text) {
  if (text.empty()) return "_";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsAsciiLetter(c) || (i > 0 && IsAsciiDigit(c))) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '_';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xf];
    }
  }
  return escaped;
}

std::uint64_t Fnv1a64(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string BusNameForPortName(std::string_view port_name) {
  std::string element = EscapeElement(port_name);
  if (sizeof kServiceBusNamePrefix - 1 + element.size() > kMaxBusNameLength) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(port_name)));
    element.resize(kKeptElementLength);
    element += '_';
    element += hash;
  }
  return kServiceBusNamePrefix + element;
}

}  // namespace vantrel
