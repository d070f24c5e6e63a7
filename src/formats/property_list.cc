#include "formats/property_list.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "base/big_endian.h"
#include "base/strings.h"
#include "formats/plist_library.h"
#include "formats/property_list_guard.h"

namespace vantrel::plist {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A node of libplist's tree, freed by the library that made it.
using Node = std::unique_ptr<void, decltype(&::plist_free)>;
Node Owned(const Library& lib, plist_t node) { return Node(node, lib.plist_free); }

// What libplist hands out with malloc: texts and iterators.
struct MallocFree {
  void operator()(void* memory) const { std::free(memory); }
};
using MallocText = std::unique_ptr<char, MallocFree>;
using MallocIterator = std::unique_ptr<void, MallocFree>;

// libplist keeps a date as a double, but plist_get_date_val and plist_new_date
// pass it as 32-bit seconds and an unsigned microsecond part, which loses the
// sign of -0.5 and every date outside 1933-2069. Its binary form carries the
// double unchanged, so dates go through a one-object binary list both ways.
constexpr std::uint8_t kBinaryDateMarker = 0x33;

// libplist's binary form of one node; its object starts right after the magic.
std::string BinaryForm(const Library& lib, plist_t node) {
  char* raw = nullptr;
  uint32_t length = 0;
  lib.plist_to_bin(node, &raw, &length);
  const MallocText binary(raw);
  return std::string(raw, raw != nullptr ? length : 0);
}

double DateSeconds(const Library& lib, plist_t node) {
  const std::string bytes = BinaryForm(lib, node);
  const std::size_t at = kBinaryMagic.size();
  if (!big_endian::Fits(bytes.size(), at, 9) || big_endian::Get8(bytes, at) != kBinaryDateMarker) return 0;
  return std::bit_cast<double>(big_endian::Get64(bytes, at + 1));
}

Node DateNode(const Library& lib, double seconds) {
  std::string bytes(kBinaryMagic);
  big_endian::Put8(bytes, kBinaryDateMarker);
  big_endian::Put64(bytes, std::bit_cast<std::uint64_t>(seconds));
  const std::size_t table = bytes.size();
  big_endian::Put8(bytes, static_cast<std::uint8_t>(kBinaryMagic.size()));  // offset of object 0
  bytes.append(6, '\0');
  big_endian::Put8(bytes, 1);  // offset size
  big_endian::Put8(bytes, 1);  // reference size
  big_endian::Put64(bytes, 1);  // objects
  big_endian::Put64(bytes, 0);  // top object
  big_endian::Put64(bytes, table);
  plist_t node = nullptr;
  lib.plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
  return Owned(lib, node);
}

// libplist tells a negative integer from one above INT64_MAX only inside: its
// binary writer gives the latter the 16-byte form, as the Mac's does, and its
// readers of both forms make that kind of node again from it.
constexpr std::uint64_t kMaxInteger = std::numeric_limits<Integer>::max();
constexpr std::uint8_t kBinarySixteenByteIntegerMarker = 0x14;

bool IsUnsignedNode(const Library& lib, plist_t node) {
  const std::string bytes = BinaryForm(lib, node);
  const std::size_t at = kBinaryMagic.size();
  return big_endian::Fits(bytes.size(), at, 1) && big_endian::Get8(bytes, at) == kBinarySixteenByteIntegerMarker;
}

Node UnsignedNode(const Library& lib, std::uint64_t value) {
  if (value <= kMaxInteger) return Owned(lib, lib.plist_new_uint(value));
  const std::string xml = "<plist><integer>" + std::to_string(value) + "</integer></plist>";
  plist_t node = nullptr;
  lib.plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
  return Owned(lib, node);
}

// Where a node of libplist's tree lies among a binary list's objects, for
// lists whose strings libplist cuts short; `strings` is null for the rest.
struct BinaryPlace {
  const BinaryStringsWithNul* strings = nullptr;
  std::uint64_t object = 0;

  // The place of the `index`th of `count` references of this container, or
  // none where libplist's tree no longer follows the objects (a dictionary
  // that named one key twice).
  BinaryPlace Child(std::size_t index, std::size_t count) const {
    if (strings == nullptr) return {};
    const auto found = strings->references.find(object);
    if (found == strings->references.end() || found->second.size() != count || index >= count) return {};
    return {strings, found->second[index]};
  }
};

// Converts a tree libplist built from bytes SafeForLibplist accepted, so
// the recursion is bounded by the same limit.
std::optional<Value> FromNode(const Library& lib, plist_t node, const BinaryPlace& place) {
  switch (lib.plist_get_node_type(node)) {
    case PLIST_STRING: {
      if (place.strings != nullptr) {
        const auto whole = place.strings->texts.find(place.object);
        if (whole != place.strings->texts.end()) return Value(whole->second);
      }
      uint64_t length = 0;
      const char* text = lib.plist_get_string_ptr(node, &length);
      return Value(std::string(text, length));
    }
    case PLIST_UINT: {
      // Signed integers are stored in the same 64 bits.
      uint64_t bits = 0;
      lib.plist_get_uint_val(node, &bits);
      if (bits > kMaxInteger && IsUnsignedNode(lib, node)) return Value(UnsignedInteger{bits});
      return Value(static_cast<Integer>(bits));
    }
    case PLIST_REAL: {
      double real = 0;
      lib.plist_get_real_val(node, &real);
      return Value(real);
    }
    case PLIST_BOOLEAN: {
      uint8_t flag = 0;
      lib.plist_get_bool_val(node, &flag);
      return Value(flag != 0);
    }
    case PLIST_DATE:
      return Value(Date{DateSeconds(lib, node)});
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = lib.plist_get_data_ptr(node, &length);
      return Value(Data{std::string(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0)});
    }
    case PLIST_UID: {
      // Keyed archives' object references, shown the way the XML form spells them.
      uint64_t uid = 0;
      lib.plist_get_uid_val(node, &uid);
      return Value(Dictionary{{"CF$UID", Value(static_cast<Integer>(uid))}});
    }
    case PLIST_ARRAY: {
      Array array;
      const std::size_t count = lib.plist_array_get_size(node);
      array.reserve(count);
      plist_array_iter raw_iter = nullptr;
      lib.plist_array_new_iter(node, &raw_iter);
      const MallocIterator iter(raw_iter);
      for (;;) {
        plist_t item = nullptr;
        lib.plist_array_next_item(node, iter.get(), &item);
        if (item == nullptr) break;
        std::optional<Value> value = FromNode(lib, item, place.Child(array.size(), count));
        if (!value) return std::nullopt;
        array.push_back(std::move(*value));
      }
      return Value(std::move(array));
    }
    case PLIST_DICT: {
      Dictionary dictionary;
      // References name the keys first, then the values.
      const std::size_t count = lib.plist_dict_get_size(node);
      std::size_t index = 0;
      plist_dict_iter raw_iter = nullptr;
      lib.plist_dict_new_iter(node, &raw_iter);
      const MallocIterator iter(raw_iter);
      for (;;) {
        char* raw_key = nullptr;
        plist_t item = nullptr;
        lib.plist_dict_next_item(node, iter.get(), &raw_key, &item);
        const MallocText key(raw_key);
        if (item == nullptr) break;
        std::optional<Value> value = FromNode(lib, item, place.Child(count + index++, 2 * count));
        if (!value) return std::nullopt;
        dictionary.insert_or_assign(key ? key.get() : "", std::move(*value));
      }
      return Value(std::move(dictionary));
    }
    default:
      return std::nullopt;
  }
}

// Why `text` cannot stand in an XML document, or nullptr when it can: XML 1.0
// has no NUL and no other control character but tab, LF and CR, nor U+FFFE and
// U+FFFF (EF BF BE, EF BF BF), and its text is UTF-8 here.
const char* WhyNotXmlText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return "a NUL character";
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return "a control character";
    if (c == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      return "the non-character U+FFFE or U+FFFF";
    }
  }
  return IsValidUtf8(text) ? nullptr : "bytes that are not UTF-8";
}

// The dates whose XML form (libplist writes the year as it is) every reader
// takes: years 1000 to 9999, in seconds from 2001-01-01.
constexpr double kFirstXmlDate = -31588531200.0;
constexpr double kLastXmlDate = 252423993599.0;

// Why `value` has no XML form, looking no deeper than `levels` arrays and
// dictionaries, so that even an absurdly deep value is measured safely.
std::optional<std::string> WhyNotXmlWithin(const Value& value, int levels) {
  if (const std::string* text = value.string()) {
    if (const char* why = WhyNotXmlText(*text)) return std::string("a string holds ") + why;
    return std::nullopt;
  }
  if (const Date* date = std::get_if<Date>(&value)) {
    const double seconds = std::floor(date->seconds);
    if (!(seconds >= kFirstXmlDate && seconds <= kLastXmlDate)) return "a date lies outside the years 1000 to 9999";
    return std::nullopt;
  }
  const Array* array = value.array();
  const Dictionary* dictionary = value.dictionary();
  if (array == nullptr && dictionary == nullptr) return std::nullopt;
  if (levels == 0) return "arrays and dictionaries nest too deeply";
  if (array != nullptr) {
    for (const Value& item : *array) {
      if (std::optional<std::string> why = WhyNotXmlWithin(item, levels - 1)) return why;
    }
    return std::nullopt;
  }
  for (const auto& [key, item] : *dictionary) {
    if (const char* why = WhyNotXmlText(key)) return std::string("a key holds ") + why;
    if (std::optional<std::string> why = WhyNotXmlWithin(item, levels - 1)) return why;
  }
  return std::nullopt;
}

// Builds the libplist tree of a value whose depth has been checked.
Node ToNode(const Library& lib, const Value& value) {
  struct Visitor {
    const Library& lib;
    Node operator()(const std::string& text) const { return Owned(lib, lib.plist_new_string(text.c_str())); }
    Node operator()(Integer integer) const { return Owned(lib, lib.plist_new_uint(static_cast<uint64_t>(integer))); }
    Node operator()(UnsignedInteger integer) const { return UnsignedNode(lib, integer.value); }
    Node operator()(Real real) const { return Owned(lib, lib.plist_new_real(real)); }
    Node operator()(bool flag) const { return Owned(lib, lib.plist_new_bool(flag ? 1 : 0)); }
    // The XML form holds whole seconds; round down, as the Mac and plistlib do.
    Node operator()(const Date& date) const { return DateNode(lib, std::floor(date.seconds)); }
    Node operator()(const Data& data) const { return Owned(lib, lib.plist_new_data(data.bytes.data(), data.bytes.size())); }
    Node operator()(const Array& array) const {
      Node node = Owned(lib, lib.plist_new_array());
      for (const Value& item : array) lib.plist_array_append_item(node.get(), ToNode(lib, item).release());
      return node;
    }
    Node operator()(const Dictionary& dictionary) const {
      Node node = Owned(lib, lib.plist_new_dict());
      for (const auto& [key, item] : dictionary) lib.plist_dict_set_item(node.get(), key.c_str(), ToNode(lib, item).release());
      return node;
    }
  };
  return std::visit(Visitor{lib}, static_cast<const Value::variant&>(value));
}

}  // namespace

const Value* ObjectForKey(const Dictionary& dictionary, const std::string& key) {
  const auto found = dictionary.find(key);
  return found != dictionary.end() ? &found->second : nullptr;
}

std::optional<Value> Parse(const Library& lib, const std::string& bytes) {
  std::string_view input(bytes);
  if (input.starts_with(kUtf8ByteOrderMark)) input.remove_prefix(kUtf8ByteOrderMark.size());
  if (input.empty() || input.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (!SafeForLibplist(input)) return std::nullopt;
  plist_t raw = nullptr;
  lib.plist_from_memory(input.data(), static_cast<uint32_t>(input.size()), &raw);
  const Node root = Owned(lib, raw);
  if (!root) return std::nullopt;
  const std::optional<BinaryStringsWithNul> strings = FindBinaryStringsWithNul(input);
  return FromNode(lib, root.get(), strings ? BinaryPlace{&*strings, strings->top} : BinaryPlace{});
}

std::optional<std::string> WhyNotXml(const Value& value) { return WhyNotXmlWithin(value, kMaxNestingDepth); }

std::optional<std::string> ToXml(const Library& lib, const Value& value) {
  if (WhyNotXml(value)) return std::nullopt;
  const Node root = ToNode(lib, value);
  char* raw = nullptr;
  uint32_t length = 0;
  lib.plist_to_xml(root.get(), &raw, &length);
  const MallocText xml(raw);
  if (raw == nullptr) return std::nullopt;
  // libplist writes a CR in text as it is, and every XML reader turns it into
  // LF; as a character reference it survives. Markup itself never holds a CR.
  std::string out;
  out.reserve(length);
  for (const char c : std::string_view(raw, length)) {
    if (c == '\r') {
      out += "&#13;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vantrel::plist
