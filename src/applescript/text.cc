#include "applescript/text.h"

#include <cstdint>

#include "base/strings.h"

namespace vantrel::applescript {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::size_t EncodedLength(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Lower case for the alphabets text services meet most, limited to pairs
// whose two letters have the same UTF-8 length.
char32_t Lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
      (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF) ||
      (c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) {
    return c % 2 == 0 ? c + 1 : c;
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1 ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB) || (c >= 0x410 && c <= 0x42F)) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x531 && c <= 0x556) return c + 48;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

}  // namespace

char32_t DecodeUtf8At(std::string_view text, std::size_t pos, std::size_t* length) {
  const auto b = static_cast<unsigned char>(text[pos]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (pos + n > text.size()) n = 1;  // only reachable for ill-formed input
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  *length = n;
  return c;
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string ReplaceInvalidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The longest well-formed sequence starting here, else one byte as U+FFFD.
    std::size_t n = 1;
    for (std::size_t k = 4; k >= 1; --k) {
      if (i + k <= bytes.size() && IsValidUtf8(bytes.substr(i, k))) {
        n = k;
        break;
      }
    }
    if (IsValidUtf8(bytes.substr(i, n))) {
      out.append(bytes.substr(i, n));
    } else {
      AppendUtf8(&out, kReplacement);
    }
    i += n;
  }
  return out;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0, n = 0; i < utf8.size(); i += n) units += DecodeUtf8At(utf8, i, &n) >= 0x10000 ? 2 : 1;
  return units;
}

std::string FoldCase(std::string_view utf8) {
  std::string out(utf8);
  for (std::size_t i = 0, n = 0; i < out.size(); i += n) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b < 0x80) {
      n = 1;
      if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 32);
      continue;
    }
    const char32_t c = DecodeUtf8At(out, i, &n);
    const char32_t lower = Lower(c);
    if (lower != c && EncodedLength(lower) == n) {
      std::string encoded;
      AppendUtf8(&encoded, lower);
      out.replace(i, n, encoded);
    }
  }
  return out;
}

Text::Text() : Text(std::string()) {}

Text::Text(std::string utf8) {
  auto data = std::make_shared<Data>();
  std::size_t count = 0;
  for (std::size_t i = 0, n = 0; i < utf8.size(); i += n, ++count) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      n = 1;
    } else {
      DecodeUtf8At(utf8, i, &n);
    }
    if (count % kStride == 0) data->marks.push_back(i);
  }
  data->length = count;
  if (count == utf8.size()) data->marks.clear();
  data->bytes = std::move(utf8);
  data_ = std::move(data);
}

std::size_t Text::ByteOffset(std::size_t index) const {
  if (data_->marks.empty() || index >= data_->length) return index >= data_->length ? data_->bytes.size() : index;
  std::size_t pos = data_->marks[index / kStride];
  for (std::size_t k = index % kStride, n = 0; k > 0; --k) {
    DecodeUtf8At(data_->bytes, pos, &n);
    pos += n;
  }
  return pos;
}

Text Text::Slice(std::size_t from, std::size_t to) const {
  const std::size_t begin = ByteOffset(from);
  return Text(data_->bytes.substr(begin, ByteOffset(to) - begin));
}

}  // namespace vantrel::applescript
