#include "base/strings.h"

#include <cstdint>
#include <cstring>

namespace vantrel {

namespace {

// The length of the character `lead` starts; 0 when no character starts so.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the `length` bytes at `p`, led by a byte of that SequenceLength,
// are one well-formed character.
bool IsWellFormedSequence(const uint8_t* p, size_t length) {
  uint32_t code = p[0] & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return false;
    code = (code << 6) | (p[k] & 0x3F);
  }
  return !((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
           (code >= 0xD800 && code <= 0xDFFF));
}

// Most text is ASCII: sixteen bytes at a time with one test of their high bits.
size_t SkipAscii(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    if (((a | b) & 0x8080808080808080u) != 0) break;
  }
  return i;
}

}  // namespace

bool Utf8Checker::Add(std::string_view piece) {
  const auto* p = reinterpret_cast<const uint8_t*>(piece.data());
  const size_t n = piece.size();
  size_t i = 0;
  if (valid_ && pending_length_ > 0) {
    while (pending_length_ < pending_needed_ && i < n) pending_[pending_length_++] = p[i++];
    if (pending_length_ < pending_needed_) return true;
    valid_ = IsWellFormedSequence(pending_, pending_needed_);
    pending_length_ = 0;
  }
  while (valid_ && i < n) {
    i += SkipAscii(p + i, n - i);
    if (i == n) break;
    const size_t length = SequenceLength(p[i]);
    if (length == 1) {
      ++i;
    } else if (length == 0) {
      valid_ = false;
    } else if (n - i < length) {
      pending_needed_ = length;
      while (i < n) pending_[pending_length_++] = p[i++];
    } else {
      valid_ = IsWellFormedSequence(p + i, length);
      i += length;
    }
  }
  return valid_;
}

bool IsValidUtf8(std::string_view bytes) {
  Utf8Checker checker;
  checker.Add(bytes);
  return checker.Finish();
}

std::string StringWithFormat(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '@') {
        out += next != args.end() ? *next++ : std::string_view("(null)");
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::string LowercaseString(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool HasSuffix(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace vantrel
