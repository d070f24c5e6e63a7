// AppleScript text: UTF-8 bytes indexed by character and compared without
// regard to case.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::applescript {

// The code point at byte `pos` of well-formed UTF-8 and its length in bytes.
char32_t DecodeUtf8At(std::string_view text, std::size_t pos, std::size_t* length);
void AppendUtf8(std::string* out, char32_t code_point);

// Well-formed UTF-8 as it is; each ill-formed sequence becomes U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view bytes);

// The number of UTF-16 code units the text takes, which is how the Mac
// measures ranges in a script's source.
std::size_t Utf16Length(std::string_view utf8);

// Case folding for comparison: letters of the common alphabets (Latin, Greek,
// Cyrillic, Armenian) lowered. Every character keeps its byte length, so
// offsets found in the folded text hold in the original.
std::string FoldCase(std::string_view utf8);

// Immutable well-formed UTF-8 text, cheap to copy (the bytes are shared), with
// character positions found in constant time for ASCII and in a bounded scan
// otherwise. A character is a Unicode code point.
class Text {
 public:
  Text();
  explicit Text(std::string utf8);

  const std::string& str() const { return data_->bytes; }
  std::size_t length() const { return data_->length; }
  bool empty() const { return data_->bytes.empty(); }

  // The byte offset where the 0-based character `index` starts; length() gives
  // the byte size.
  std::size_t ByteOffset(std::size_t index) const;
  // Characters [from, to), 0-based; from <= to <= length().
  Text Slice(std::size_t from, std::size_t to) const;

 private:
  struct Data {
    std::string bytes;
    std::size_t length = 0;
    // The byte offset of every kStride-th character; empty for ASCII text.
    std::vector<std::size_t> marks;
  };
  static constexpr std::size_t kStride = 64;

  std::shared_ptr<const Data> data_;
};

}  // namespace vantrel::applescript
