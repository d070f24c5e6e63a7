#include "base/strings.h"

#include <immintrin.h>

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

// Lemire and Keiser's check (the one simdjson uses), 32 bytes at a time: each
// byte with the one, two and three before it looked up by nibbles in three
// tables whose AND is non-zero exactly where a rule is broken. Text that is
// not ASCII throughout runs at a few hundredths of the per-character loop.
constexpr uint8_t kTooShort = 1 << 0;     // a lead followed by a lead or ASCII
constexpr uint8_t kTooLong = 1 << 1;      // ASCII followed by a continuation
constexpr uint8_t kOverlong3 = 1 << 2;    // 11100000 100_____
constexpr uint8_t kTooLarge = 1 << 3;     // past U+10FFFF
constexpr uint8_t kSurrogate = 1 << 4;    // 11101101 101_____
constexpr uint8_t kOverlong2 = 1 << 5;    // 1100000_ 10______
constexpr uint8_t kTooLarge1000 = 1 << 6;  // 11110101 1000____ and above
constexpr uint8_t kOverlong4 = 1 << 6;    // 11110000 1000____
constexpr uint8_t kTwoContinuations = 1 << 7;
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

#define VANTREL_NIBBLE_TABLE(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p)                                     \
  _mm256_setr_epi8(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p)

struct Avx2Utf8 {
  __m256i error;
  __m256i previous;  // the block before, as if ASCII before the first
  __m256i previous_incomplete;

  __attribute__((target("avx2"))) Avx2Utf8()
      : error(_mm256_setzero_si256()), previous(_mm256_setzero_si256()), previous_incomplete(_mm256_setzero_si256()) {}

  // The 32 bytes that end `n` bytes before the end of `input`.
  template <int n>
  __attribute__((target("avx2"))) __m256i Before(__m256i input) const {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
  }

  __attribute__((target("avx2"))) static __m256i HighNibbles(__m256i bytes) {
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
  }

  __attribute__((target("avx2"))) void Add(__m256i input) {
    if (_mm256_movemask_epi8(input) == 0) {
      // ASCII here: a character the last block began is cut short.
      error = _mm256_or_si256(error, previous_incomplete);
      previous = input;
      return;
    }
    const auto c = [](uint8_t byte) { return static_cast<char>(byte); };
    const __m256i byte_1_high_table = VANTREL_NIBBLE_TABLE(
        c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong),
        c(kTwoContinuations), c(kTwoContinuations), c(kTwoContinuations), c(kTwoContinuations),
        c(kTooShort | kOverlong2), c(kTooShort), c(kTooShort | kOverlong3 | kSurrogate),
        c(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
    const __m256i byte_1_low_table = VANTREL_NIBBLE_TABLE(
        c(kCarry | kOverlong3 | kOverlong2 | kOverlong4), c(kCarry | kOverlong2), c(kCarry), c(kCarry),
        c(kCarry | kTooLarge), c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000),
        c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000),
        c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000),
        c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000),
        c(kCarry | kTooLarge | kTooLarge1000 | kSurrogate), c(kCarry | kTooLarge | kTooLarge1000),
        c(kCarry | kTooLarge | kTooLarge1000));
    const __m256i byte_2_high_table = VANTREL_NIBBLE_TABLE(
        c(kTooShort), c(kTooShort), c(kTooShort), c(kTooShort), c(kTooShort), c(kTooShort), c(kTooShort),
        c(kTooShort), c(kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4),
        c(kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge),
        c(kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge),
        c(kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge), c(kTooShort), c(kTooShort),
        c(kTooShort), c(kTooShort));
    const __m256i prev1 = Before<1>(input);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(byte_1_high_table, HighNibbles(prev1)),
                         _mm256_shuffle_epi8(byte_1_low_table, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
        _mm256_shuffle_epi8(byte_2_high_table, HighNibbles(input)));
    // Two continuations in a row are right only as the third or fourth
    // byte of a character: where a lead of three or four bytes came 2 or 3
    // bytes before.
    const __m256i third = _mm256_subs_epu8(Before<2>(input), _mm256_set1_epi8(c(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(Before<3>(input), _mm256_set1_epi8(c(0xF0 - 0x80)));
    const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(c(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(must_continue, special));
    // A lead in the last three bytes whose character goes on past them.
    const __m256i last_leads = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, c(0xF0 - 1),
                                                 c(0xE0 - 1), c(0xC0 - 1));
    previous_incomplete = _mm256_subs_epu8(input, last_leads);
    previous = input;
  }

  // Whether [p, p + n), a text of whole characters, is well-formed.
  __attribute__((target("avx2"))) static bool Check(const uint8_t* p, size_t n) {
    Avx2Utf8 check;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) check.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    if (i < n) {
      uint8_t last[32] = {};  // padded with ASCII, which ends any character
      std::memcpy(last, p + i, n - i);
      check.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(last)));
    }
    const __m256i error = _mm256_or_si256(check.error, check.previous_incomplete);
    return _mm256_testz_si256(error, error) != 0;
  }
};

#undef VANTREL_NIBBLE_TABLE

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

// Where the last character of [p, p + n) starts: the text before it is whole
// characters. n when the text ends in four continuation bytes (never well-formed).
size_t LastCharacterStart(const uint8_t* p, size_t n) {
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    if ((p[n - back] & 0xC0) != 0x80) return n - back;
  }
  return n;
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
  // All but the last character in bulk; the loop below takes that one, which
  // may go on in the next piece.
  if (valid_ && kHasAvx2 && n - i >= 64) {
    const size_t last = LastCharacterStart(p, n);
    if (last > i) {
      valid_ = Avx2Utf8::Check(p + i, last - i);
      i = last;
    }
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

std::string ReplaceInvalidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (size_t i = 0; i < bytes.size();) {
    // The character starting here, if it is a whole well-formed one.
    size_t length = 0;
    for (size_t k = 1; k <= 4 && i + k <= bytes.size(); ++k) {
      if (IsValidUtf8(bytes.substr(i, k))) {
        length = k;
        break;
      }
    }
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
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

std::string BackslashEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> BackslashUnescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace vantrel
