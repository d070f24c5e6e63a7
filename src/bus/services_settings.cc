#include "bus/services_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace vantrel {
namespace {

// A whole number of the property list: an integer, or a string of digits.
// nullopt when absent, negative or anything else.
std::optional<uint64_t> WholeNumber(const plist::Dictionary& dictionary, const std::string& key) {
  const plist::Value* value = plist::ObjectForKey(dictionary, key);
  if (value == nullptr) return std::nullopt;
  if (const plist::Integer* integer = value->integer()) {
    if (*integer < 0) return std::nullopt;
    return static_cast<uint64_t>(*integer);
  }
  const std::string* text = value->string();
  if (text == nullptr || text->empty()) return std::nullopt;
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return number;
}

constexpr uint64_t kDefaultIdleExitSeconds = 300;
constexpr size_t kDefaultMaxRequestBytes = size_t{1} << 30;

}  // namespace

std::optional<std::chrono::seconds> IdleExitAfter(const plist::Dictionary& info) {
  const uint64_t seconds = WholeNumber(info, "VantrelIdleExitSeconds").value_or(kDefaultIdleExitSeconds);
  if (seconds == 0) return std::nullopt;
  // Past a century it is the same as never, and stays clear of overflow.
  return std::chrono::seconds(std::min<uint64_t>(seconds, uint64_t{1} << 32));
}

size_t MaxRequestBytes(const plist::Dictionary& info) {
  return WholeNumber(info, "VantrelMaxRequestBytes").value_or(kDefaultMaxRequestBytes);
}

std::optional<std::chrono::milliseconds> EntryTimeout(const plist::Dictionary& entry) {
  const std::optional<uint64_t> milliseconds = WholeNumber(entry, "NSTimeout");
  if (!milliseconds || *milliseconds == 0) return std::nullopt;
  return std::chrono::milliseconds(std::min<uint64_t>(*milliseconds, uint64_t{1} << 40));
}

}  // namespace vantrel
