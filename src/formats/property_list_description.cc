#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "formats/property_list.h"

namespace vantrel::plist {
namespace {

// Seconds from the Unix epoch to the property-list epoch, 2001-01-01.
constexpr double kUnixSecondsAt2001 = 978307200;

// Characters that old-style property-list text may hold without quotes.
bool IsBareCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

void AppendString(std::string& out, const std::string& text) {
  bool bare = !text.empty();
  for (const char c : text) bare = bare && IsBareCharacter(c);
  if (bare) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control characters would break the one-line form.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\U%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendReal(std::string& out, double real) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, real);
  out.append(digits, result.ptr);
}

// NSDate's form, "2001-01-01 00:00:00 +0000"; a date no calendar can hold
// shows its seconds instead.
void AppendDate(std::string& out, const Date& date) {
  const double unix_seconds = std::floor(date.seconds) + kUnixSecondsAt2001;
  tm calendar{};
  const bool representable = std::isfinite(unix_seconds) && std::fabs(unix_seconds) < 1e15;
  const time_t whole = representable ? static_cast<time_t>(unix_seconds) : 0;
  if (!representable || gmtime_r(&whole, &calendar) == nullptr) {
    AppendReal(out, date.seconds);
    return;
  }
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &calendar);
  AppendString(out, text);
}

// NSData's form: hexadecimal in groups of four bytes, "<0a0b0c0d 0e>".
void AppendData(std::string& out, const Data& data) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '<';
  for (std::size_t i = 0; i < data.bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    const auto byte = static_cast<unsigned char>(data.bytes[i]);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  out += '>';
}

void Append(std::string& out, const Value& value);

void AppendArray(std::string& out, const Array& array) {
  if (array.empty()) {
    out += "()";
    return;
  }
  out += "( ";
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (i > 0) out += ", ";
    Append(out, array[i]);
  }
  out += " )";
}

void AppendDictionary(std::string& out, const Dictionary& dictionary) {
  if (dictionary.empty()) {
    out += "{}";
    return;
  }
  out += "{ ";
  for (const auto& [key, item] : dictionary) {
    AppendString(out, key);
    out += " = ";
    Append(out, item);
    out += "; ";
  }
  out += '}';
}

void Append(std::string& out, const Value& value) {
  struct Visitor {
    std::string& out;
    void operator()(const std::string& text) const { AppendString(out, text); }
    void operator()(Integer integer) const { out += std::to_string(integer); }
    void operator()(UnsignedInteger integer) const { out += std::to_string(integer.value); }
    void operator()(Real real) const { AppendReal(out, real); }
    void operator()(bool flag) const { out += flag ? '1' : '0'; }
    void operator()(const Date& date) const { AppendDate(out, date); }
    void operator()(const Data& data) const { AppendData(out, data); }
    void operator()(const Array& array) const { AppendArray(out, array); }
    void operator()(const Dictionary& dictionary) const { AppendDictionary(out, dictionary); }
  };
  std::visit(Visitor{out}, static_cast<const Value::variant&>(value));
}

}  // namespace

std::string Description(const Value& value) {
  std::string out;
  Append(out, value);
  return out;
}

}  // namespace vantrel::plist
