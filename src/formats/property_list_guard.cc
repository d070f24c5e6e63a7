#include "formats/property_list_guard.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/big_endian.h"
#include "base/utf16.h"

namespace vantrel::plist {
namespace {

using big_endian::Fits;
using big_endian::Get8;

constexpr std::size_t kTrailerSize = 32;

// Elements in elements: the <plist> root and the innermost leaf element come on
// top of the containers, and end tags are matched by count, not by name, so a
// malformed file can only look deeper than libplist would make it.
bool XmlWithinLimits(std::string_view xml) {
  const int max_elements = kMaxNestingDepth + 2;
  int depth = 0;
  std::size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(at);
    std::string_view terminator = ">";
    if (rest.starts_with("<!--")) {
      terminator = "-->";
    } else if (rest.starts_with("<![CDATA[")) {
      terminator = "]]>";
    } else if (rest.starts_with("<?")) {
      terminator = "?>";
    }
    const std::size_t end = xml.find(terminator, at + 1);
    if (end == std::string_view::npos) return false;
    const bool markup_only = rest.starts_with("<!") || rest.starts_with("<?");
    if (!markup_only) {
      if (rest.starts_with("</")) {
        if (depth > 0) --depth;
      } else if (xml[end - 1] != '/') {
        if (++depth > max_elements) return false;
      } else if (depth + 1 > max_elements) {
        return false;
      }
    }
    at = end + terminator.size();
  }
  return true;
}

// An unsigned big-endian number of 1 to 8 bytes, as the binary format's offsets
// and object references are stored.
std::uint64_t GetSized(std::string_view bytes, std::size_t at, unsigned size) {
  std::uint64_t value = 0;
  for (unsigned k = 0; k < size; ++k) value = (value << 8) | Get8(bytes, at + k);
  return value;
}

struct References {
  bool container = false;
  std::uint64_t first = 0;  // offset of the first reference
  std::uint64_t count = 0;
  std::uint64_t keys = 0;  // how many of the first references name dictionary keys
};

class BinaryGraph {
 public:
  explicit BinaryGraph(std::string_view bytes) : bytes_(bytes) {}

  // Reads the trailer; false when it does not describe a usable object table.
  bool Load() {
    if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) return false;
    const std::size_t trailer = bytes_.size() - kTrailerSize;
    offset_size_ = Get8(bytes_, trailer + 6);
    ref_size_ = Get8(bytes_, trailer + 7);
    objects_ = big_endian::Get64(bytes_, trailer + 8);
    top_ = big_endian::Get64(bytes_, trailer + 16);
    table_ = big_endian::Get64(bytes_, trailer + 24);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) return false;
    if (objects_ == 0 || top_ >= objects_ || objects_ > trailer / offset_size_) return false;
    return table_ >= kBinaryMagic.size() && Fits(trailer, table_, objects_ * offset_size_);
  }

  std::uint64_t top() const { return top_; }
  std::uint64_t objects() const { return objects_; }

  // The references a container object holds (keys, then values, for a
  // dictionary). nullopt when the object or its references lie outside the data.
  std::optional<References> Children(std::uint64_t object) const {
    const std::optional<Header> header = ReadHeader(object);
    if (!header) return std::nullopt;
    // 0xA array, 0xB ordered set, 0xC set, 0xD dictionary.
    if (header->kind < 0xA || header->kind > 0xD) return References{};
    std::uint64_t entries = header->count;
    if (header->kind == 0xD) {
      if (entries > table_) return std::nullopt;
      entries *= 2;
    }
    if (entries > table_ / ref_size_ || !Fits(table_, header->payload, entries * ref_size_)) return std::nullopt;
    return References{true, header->payload, entries, header->kind == 0xD ? entries / 2 : 0};
  }

  // A dictionary key must be a string without NUL characters: libplist
  // asserts (and so aborts the process) on a key whose length strlen disputes.
  bool IsUsableKey(std::uint64_t object) const {
    const std::optional<Header> header = ReadHeader(object);
    if (!header || (header->kind != 0x5 && header->kind != 0x6)) return false;
    const std::uint64_t unit = header->kind == 0x6 ? 2 : 1;
    if (header->count > table_ || !Fits(table_, header->payload, header->count * unit)) return false;
    for (std::uint64_t i = 0; i < header->count; ++i) {
      if (GetSized(bytes_, header->payload + i * unit, static_cast<unsigned>(unit)) == 0) return false;
    }
    return true;
  }

  // The whole text of a string object (ASCII or UTF-16) that holds a NUL
  // character; nullopt for any other object.
  std::optional<std::string> TextWithNul(std::uint64_t object) const {
    const std::optional<Header> header = ReadHeader(object);
    if (!header || (header->kind != 0x5 && header->kind != 0x6)) return std::nullopt;
    const std::uint64_t unit = header->kind == 0x6 ? 2 : 1;
    if (header->count > table_ || !Fits(table_, header->payload, header->count * unit)) return std::nullopt;
    const std::string_view raw = bytes_.substr(header->payload, header->count * unit);
    bool has_nul = false;
    for (std::uint64_t i = 0; i < header->count && !has_nul; ++i) {
      has_nul = GetSized(raw, i * unit, static_cast<unsigned>(unit)) == 0;
    }
    if (!has_nul) return std::nullopt;
    return unit == 1 ? std::string(raw) : Utf8FromUtf16(raw, ByteOrder::kBigEndian);
  }

  // The object the `index`th reference from `first` names, or objects() when
  // it names none.
  std::uint64_t Reference(std::uint64_t first, std::uint64_t index) const {
    const std::uint64_t object = GetSized(bytes_, first + index * ref_size_, ref_size_);
    return object < objects_ ? object : objects_;
  }

 private:
  // An object's kind (the marker's high half), its count of bytes, characters
  // or entries, and where what the count measures starts.
  struct Header {
    unsigned kind = 0;
    std::uint64_t count = 0;
    std::uint64_t payload = 0;
  };

  std::optional<Header> ReadHeader(std::uint64_t object) const {
    const std::uint64_t offset = GetSized(bytes_, table_ + object * offset_size_, offset_size_);
    if (offset < kBinaryMagic.size() || offset >= table_) return std::nullopt;
    const unsigned marker = Get8(bytes_, offset);
    Header header{marker >> 4, marker & 0xFu, offset + 1};
    if (header.count == 0xF) {
      // A larger count follows as an integer object of 1, 2, 4 or 8 bytes.
      if (!Fits(table_, header.payload, 1)) return std::nullopt;
      const unsigned length_marker = Get8(bytes_, header.payload);
      if ((length_marker >> 4) != 0x1 || (length_marker & 0xF) > 3) return std::nullopt;
      const unsigned length = 1u << (length_marker & 0xF);
      if (!Fits(table_, header.payload + 1, length)) return std::nullopt;
      header.count = GetSized(bytes_, header.payload + 1, length);
      header.payload += 1 + length;
    }
    return header;
  }

  std::string_view bytes_;
  unsigned offset_size_ = 0;
  unsigned ref_size_ = 0;
  std::uint64_t objects_ = 0;
  std::uint64_t top_ = 0;
  std::uint64_t table_ = 0;
};

// Depth and expanded size of the object graph from the top object, each object
// measured once (an iterative walk: the point is not to recurse per level).
bool BinaryWithinLimits(std::string_view bytes) {
  BinaryGraph graph(bytes);
  if (!graph.Load()) return false;
  enum class State : std::uint8_t { kUnseen, kOpen, kDone };
  struct Measure {
    State state = State::kUnseen;
    int depth = 0;            // containers on the deepest path down from it
    std::uint64_t nodes = 0;  // nodes libplist makes of it, shared objects copied
  };
  struct Frame {
    std::uint64_t object;
    References references;
    std::uint64_t next = 0;
  };
  std::vector<Measure> measures(graph.objects());
  std::vector<Frame> stack;
  // Leaves are measured at once; containers wait on the stack for their children.
  auto visit = [&](std::uint64_t object) {
    const std::optional<References> references = graph.Children(object);
    if (!references) return false;
    if (!references->container) {
      measures[object] = {State::kDone, 0, 1};
      return true;
    }
    measures[object] = {State::kOpen, 1, 1};
    stack.push_back({object, *references});
    return stack.size() <= static_cast<std::size_t>(kMaxNestingDepth);
  };
  if (!visit(graph.top())) return false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    Measure& measure = measures[frame.object];
    if (frame.next == frame.references.count) {
      measure.state = State::kDone;
      stack.pop_back();
      continue;
    }
    const std::uint64_t child = graph.Reference(frame.references.first, frame.next);
    if (child == graph.objects() || measures[child].state == State::kOpen) return false;  // dangling, or a cycle
    if (frame.next < frame.references.keys && !graph.IsUsableKey(child)) return false;
    if (measures[child].state == State::kUnseen) {
      if (!visit(child)) return false;
      continue;  // `frame` may have moved; it is taken up again once the child is done
    }
    const Measure& done = measures[child];
    if (done.depth + 1 > measure.depth) measure.depth = done.depth + 1;
    measure.nodes += done.nodes;
    if (measure.depth > kMaxNestingDepth || measure.nodes > kMaxBinaryNodes) return false;
    ++frame.next;
  }
  return true;
}

}  // namespace

std::optional<BinaryStringsWithNul> FindBinaryStringsWithNul(std::string_view bytes) {
  if (!bytes.starts_with(kBinaryMagic)) return std::nullopt;
  BinaryGraph graph(bytes);
  if (!graph.Load()) return std::nullopt;
  BinaryStringsWithNul found;
  found.top = graph.top();
  for (std::uint64_t object = 0; object < graph.objects(); ++object) {
    if (std::optional<std::string> text = graph.TextWithNul(object)) found.texts.emplace(object, std::move(*text));
  }
  if (found.texts.empty()) return std::nullopt;
  for (std::uint64_t object = 0; object < graph.objects(); ++object) {
    const std::optional<References> references = graph.Children(object);
    if (!references || !references->container) continue;
    std::vector<std::uint64_t>& list = found.references[object];
    list.reserve(references->count);
    for (std::uint64_t i = 0; i < references->count; ++i) list.push_back(graph.Reference(references->first, i));
  }
  return found;
}

bool SafeForLibplist(std::string_view bytes) {
  if (bytes.starts_with(kBinaryMagic)) return BinaryWithinLimits(bytes);
  return XmlWithinLimits(bytes);
}

}  // namespace vantrel::plist
