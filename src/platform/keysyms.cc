#include "platform/keysyms.h"

#include <string>

namespace vantrel {
namespace {

struct NamedKey {
  std::string_view name;
  uint32_t keysym;
};

constexpr NamedKey kNamedKeys[] = {
    {"ctrl", 0xffe3},      {"control", 0xffe3}, {"shift", 0xffe1},  {"alt", 0xffe9},    {"super", 0xffeb},
    {"Insert", 0xff63},    {"Return", 0xff0d},  {"Tab", 0xff09},    {"Escape", 0xff1b}, {"BackSpace", 0xff08},
    {"Delete", 0xffff},    {"Home", 0xff50},    {"End", 0xff57},    {"Left", 0xff51},   {"Up", 0xff52},
    {"Right", 0xff53},     {"Down", 0xff54},    {"Page_Up", 0xff55}, {"Page_Down", 0xff56}, {"Menu", 0xff67},
    {"space", 0x20},
};

// The one code point `text` holds as UTF-8; nullopt for more, fewer or bad bytes.
std::optional<uint32_t> OnlyCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xe ? 3 : lead >> 3 == 0x1e ? 4 : 0;
  if (length == 0 || text.size() != length) return std::nullopt;
  uint32_t code_point = length == 1 ? lead : lead & (0x7f >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >> 6 != 0x2) return std::nullopt;
    code_point = code_point << 6 | (byte & 0x3f);
  }
  return code_point;
}

}  // namespace

std::optional<uint32_t> KeysymOf(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.keysym;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
      name.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    const int number = std::stoi(std::string(name.substr(1)));
    if (number >= 1 && number <= 12) return 0xffbe + static_cast<uint32_t>(number - 1);
  }
  const std::optional<uint32_t> code_point = OnlyCodePoint(name);
  if (!code_point || *code_point < 0x20 || (*code_point >= 0x7f && *code_point < 0xa0)) return std::nullopt;
  // Latin-1 keysyms are the code points themselves; the rest of Unicode is
  // offset by 0x01000000.
  return *code_point <= 0xff ? *code_point : 0x01000000 | *code_point;
}

}  // namespace vantrel
