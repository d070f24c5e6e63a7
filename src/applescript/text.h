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

// Immutable-looking well-formed UTF-8 text, cheap to copy (the bytes are
// shared until one copy is appended to), with each character's position
// known. CR LF counts as two characters, as AppleScript counts them.
class Text {
 public:
  Text();
  explicit Text(std::string utf8);

  const std::string& str() const { return data_->bytes; }
  std::size_t length() const { return data_->starts.empty() ? data_->bytes.size() : data_->starts.size(); }
  bool empty() const { return data_->bytes.empty(); }
  // Whether every character is one byte: ASCII.
  bool ascii() const { return data_->starts.empty(); }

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

 private:
  struct Data {
    std::string bytes;
    // The byte offset of every character; empty when each is one byte.
    std::vector<std::uint32_t> starts;
  };

  explicit Text(std::nullptr_t) {}
  static Text OneByte(char ascii);
  // Bytes [begin, end) at character boundaries, with the starts of their
  // characters in [first, last).
  Text Piece(std::size_t begin, std::size_t end, std::vector<std::uint32_t>::const_iterator first,
             std::vector<std::uint32_t>::const_iterator last) const;

  std::shared_ptr<Data> data_;
};

}  // namespace vantrel::applescript
