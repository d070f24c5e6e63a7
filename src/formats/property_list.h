// Property-list values (NSDictionary, NSArray, NSString, NSNumber, NSDate,
// NSData) and their XML and binary encodings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::plist {

struct Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// Raw bytes, kept apart from text so that a round trip keeps the type.
struct Data {
  std::string bytes;
  bool operator==(const Data&) const = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, the property-list epoch.
struct Date {
  double seconds = 0;
  bool operator==(const Date&) const = default;
};

using Integer = std::int64_t;
using Real = double;

// An integer above INT64_MAX, which a property list may hold up to 2^64-1; every
// smaller one, whether written signed or not, is an Integer.
struct UnsignedInteger {
  std::uint64_t value = 0;
  bool operator==(const UnsignedInteger&) const = default;
};

struct Value : std::variant<std::string, Integer, Real, bool, Date, Data, Array, Dictionary, UnsignedInteger> {
  using variant::variant;
  Value(const char* text) : variant(std::string(text)) {}

  // Typed views: null when the value holds another type.
  const std::string* string() const { return std::get_if<std::string>(this); }
  const Integer* integer() const { return std::get_if<Integer>(this); }
  const Array* array() const { return std::get_if<Array>(this); }
  const Dictionary* dictionary() const { return std::get_if<Dictionary>(this); }
};

// The value under `key`, or null where the key is absent (objectForKey:).
const Value* ObjectForKey(const Dictionary& dictionary, const std::string& key);

// libplist's functions (formats/plist_library.h), which the two calls below
// work through.
struct Library;

// Parses XML or binary property-list bytes. nullopt when the bytes are not a
// property list (or nest deeper than the writer could handle).
std::optional<Value> Parse(const Library& lib, const std::string& bytes);

// Serialises as an XML property list, the form the Mac writes. nullopt when
// the value cannot be written without loss (WhyNotXml says why).
std::optional<std::string> ToXml(const Library& lib, const Value& value);

// Why `value` has no XML form, or nullopt when it has one: it nests too deeply,
// a date lies outside the years 1000-9999, or a string or key holds what XML cannot
// carry (NUL, other control characters but tab, LF, CR, U+FFFE, U+FFFF, non-UTF-8).
std::optional<std::string> WhyNotXml(const Value& value);

// The description NSLog shows for a value: old-style text, one line, e.g.
// { NSAppleScriptErrorMessage = "Can't get x."; NSAppleScriptErrorNumber = -1728; }
std::string Description(const Value& value);

}  // namespace vantrel::plist
