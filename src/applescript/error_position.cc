#include "applescript/error_position.h"

#include <cstdio>

namespace vantrel {
namespace {

// The location of "NSRange: {location, length}"; nullopt for {0, 0}, an
// error that arose nowhere in the source (a handler the script lacks).
std::optional<std::size_t> RangeLocation(const plist::Dictionary& errorInfo) {
  const plist::Value* range = plist::ObjectForKey(errorInfo, "NSAppleScriptErrorRange");
  if (range == nullptr || range->string() == nullptr) return std::nullopt;
  unsigned long long location = 0;
  unsigned long long length = 0;
  if (std::sscanf(range->string()->c_str(), "NSRange: {%llu, %llu}", &location, &length) != 2) return std::nullopt;
  if (location == 0 && length == 0) return std::nullopt;
  return static_cast<std::size_t>(location);
}

// Walks `source` up to `units` UTF-16 units or `bytes` bytes, whichever
// comes first.
SourcePosition Walk(std::string_view source, std::size_t units, std::size_t bytes) {
  SourcePosition position;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < source.size() && counted < units && i < bytes;) {
    const auto lead = static_cast<unsigned char>(source[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    counted += length == 4 ? 2 : 1;  // past the BMP a character is two UTF-16 units
    // AppleScript counts CR, LF and CR LF each as one line end.
    const bool crlf = source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n';
    if (source[i] == '\n' || (source[i] == '\r' && !crlf)) {
      ++position.line;
      position.column = 1;
    } else if (!crlf) {
      ++position.column;
    }
    i += length;
  }
  return position;
}

}  // namespace

std::optional<SourcePosition> ErrorPosition(const plist::Dictionary& errorInfo, std::string_view source) {
  const std::optional<std::size_t> location = RangeLocation(errorInfo);
  if (!location) return std::nullopt;
  return Walk(source, *location, source.size());
}

SourcePosition PositionAt(std::string_view source, std::size_t offset) { return Walk(source, source.size(), offset); }

std::string PositionedErrorMessage(const plist::Dictionary& errorInfo, std::string_view source) {
  const plist::Value* message = plist::ObjectForKey(errorInfo, "NSAppleScriptErrorMessage");
  std::string text = message != nullptr && message->string() != nullptr ? *message->string() : std::string();
  if (const std::optional<SourcePosition> position = ErrorPosition(errorInfo, source)) {
    text = "line " + std::to_string(position->line) + ", column " + std::to_string(position->column) + ": " + text;
  }
  return text;
}

std::string DescribeScriptError(const plist::Dictionary& errorInfo, std::string_view source) {
  const plist::Value* number = plist::ObjectForKey(errorInfo, "NSAppleScriptErrorNumber");
  const plist::Value* message = plist::ObjectForKey(errorInfo, "NSAppleScriptErrorMessage");
  std::string text = "error";
  if (number != nullptr && number->integer() != nullptr) text += " " + std::to_string(*number->integer());
  if (const std::optional<SourcePosition> position = ErrorPosition(errorInfo, source)) {
    text += " on line " + std::to_string(position->line) + ", column " + std::to_string(position->column);
  }
  if (message != nullptr && message->string() != nullptr) text += ": " + *message->string();
  return text;
}

}  // namespace vantrel
