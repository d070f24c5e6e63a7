// Property-list bytes from anywhere: whatever Parse accepts is written as XML
// and read back to the same value, or refused with a reason (a bundle's
// Info.plist is rewritten whole, so a rewrite must lose nothing).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "formats/property_list.h"
#include "platform/plist_library.h"

namespace {

using namespace vantrel::plist;

// Equality as the XML form can keep it: a date to the whole second (rounded
// down), and a NaN equal to a NaN.
bool SameAfterXml(const Value& before, const Value& after) {
  if (before.index() != after.index()) return false;
  if (const auto* real = std::get_if<Real>(&before)) {
    const Real back = std::get<Real>(after);
    return (std::isnan(*real) && std::isnan(back)) || *real == back;
  }
  if (const auto* date = std::get_if<Date>(&before)) return std::floor(date->seconds) == std::get<Date>(after).seconds;
  if (const Array* array = before.array()) {
    const Array& back = *after.array();
    if (array->size() != back.size()) return false;
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (!SameAfterXml((*array)[i], back[i])) return false;
    }
    return true;
  }
  if (const Dictionary* dictionary = before.dictionary()) {
    const Dictionary& back = *after.dictionary();
    if (dictionary->size() != back.size()) return false;
    for (const auto& [key, item] : *dictionary) {
      const Value* other = ObjectForKey(back, key);
      if (other == nullptr || !SameAfterXml(item, *other)) return false;
    }
    return true;
  }
  return before == after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<Value> value = Parse(vantrel::PlistLibrary(), bytes);
  if (!value) return 0;
  (void)Description(*value);
  const std::optional<std::string> xml = ToXml(vantrel::PlistLibrary(), *value);
  if (!xml) {
    if (!WhyNotXml(*value)) std::abort();  // refused without a reason
    return 0;
  }
  const std::optional<Value> back = Parse(vantrel::PlistLibrary(), *xml);
  if (!back || !SameAfterXml(*value, *back)) std::abort();
  return 0;
}
