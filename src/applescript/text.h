// AppleScript text: UTF-8 bytes indexed by character, a character being a
// grapheme cluster as ICU finds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::applescript {

// The code point at byte `pos` of well-formed UTF-8 and its length in bytes.
char32_t DecodeUtf8At(std::string_view text, std::size_t pos, std::size_t* length);
void AppendUtf8(std::string* out, char32_t code_point);

// The number of UTF-16 code units the text takes, which is how the Mac
// measures ranges in a script's source.
std::size_t Utf16Length(std::string_view utf8);

// Unicode case folding, for names and labels that are alike whatever their case.
std::string FoldCase(std::string_view utf8);

// Byte offsets [first, second) of the words in well-formed UTF-8, by ICU's
// word boundaries: runs of letters, digits and the like, not spaces or
// punctuation ("don't" and "3.14" are one word each, "well-known" two).
std::vector<std::pair<std::size_t, std::size_t>> WordSpans(std::string_view utf8);

// Immutable-looking well-formed UTF-8 text, cheap to copy, with each
// character's position known. A slice shares the bytes of the text it was
// cut from (a loop over the lines, items or characters of a text makes no
// copies of them); the bytes are copied only when a shared text is appended
// to. CR LF counts as two characters, as AppleScript counts them.
class Text {
 public:
  Text();
  explicit Text(std::string utf8);

  std::string_view str() const { return std::string_view(data_->bytes.data() + begin_, end_ - begin_); }
  std::size_t length() const { return count_; }
  bool empty() const { return begin_ == end_; }
  // Whether every character is one byte: ASCII.
  bool ascii() const { return count_ == end_ - begin_; }

  // The byte offset where the 0-based character `index` starts; length() gives
  // the byte size.
  std::size_t ByteOffset(std::size_t index) const;
  // The 0-based index of the character that starts at byte `offset`, or of
  // the first one after it.
  std::size_t IndexAtByte(std::size_t offset) const;
  // Characters [from, to), 0-based; from <= to <= length().
  Text Slice(std::size_t from, std::size_t to) const;
  // Bytes [begin, end), both at character boundaries.
  Text SliceBytes(std::size_t begin, std::size_t end) const;

  // Adds `tail` at the end: in place when no other Text shares these bytes,
  // so building a text piece by piece is linear.
  void Append(const Text& tail);
  // Room for `bytes` bytes in all, and for the starts of as many characters
  // when `wide` (some will take more than a byte), before appends.
  void Reserve(std::size_t bytes, bool wide);

 private:
  struct Data {
    std::string bytes;
    // The byte offset of every character; empty when each is one byte.
    std::vector<std::uint32_t> starts;
  };

  explicit Text(std::nullptr_t) {}
  static Text OneByte(char ascii);
  // The part of these bytes from `begin` to `end` (offsets in this text),
  // whose characters are `count` from the shared starts' `first`.
  Text View(std::size_t begin, std::size_t end, std::size_t first, std::size_t count) const;
  // This text's bytes in a Data of its own that nothing else holds.
  void Detach();

  std::shared_ptr<Data> data_;
  // This text's part of the shared bytes: bytes [begin_, end_), whose
  // characters are those of data_->starts from first_ on (when the bytes
  // have starts), count_ of them.
  std::uint32_t begin_ = 0;
  std::uint32_t end_ = 0;
  std::uint32_t first_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace vantrel::applescript
