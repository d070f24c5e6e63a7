#include "bus/bus_name.h"

#include "base/fnv1a.h"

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

}  // namespace

std::string BusNameForPortName(std::string_view port_name) {
  std::string element = EscapeElement(port_name);
  if (sizeof kServiceBusNamePrefix - 1 + element.size() > kMaxBusNameLength) {
    element.resize(kKeptElementLength);
    element += '_';
    element += Fnv1a64Hex(port_name);
  }
  return kServiceBusNamePrefix + element;
}

}  // namespace vantrel
