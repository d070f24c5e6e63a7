#include "bus/service_offer_cache.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "base/strings.h"
#include "platform/file_manager.h"
#include "platform/whole_file.h"

namespace vantrel {
namespace {

constexpr std::string_view kFirstLine = "vantrel service offers 2\n";
constexpr std::size_t kLargestCache = 16 << 20;

// A value a bundle may lack: "-" for none, else "=" and the value. Fields
// are separated by tabs and records by newlines, so each is BackslashEscaped.
std::string OptionalField(const std::optional<std::string>& value) {
  return value ? "=" + BackslashEscaped(*value) : "-";
}

bool ReadOptionalField(std::string_view field, std::optional<std::string>* value) {
  if (field == "-") {
    value->reset();
    return true;
  }
  if (!field.starts_with('=')) return false;
  *value = BackslashUnescaped(field.substr(1));
  return value->has_value();
}

std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(separator, start);
    parts.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string StampLine(const BundleStamp& stamp) {
  const FileStamp& info = stamp.info;
  return "bundle\t" + BackslashEscaped(stamp.bundle_path) + "\t" + std::to_string(info.device) + "\t" +
         std::to_string(info.inode) + "\t" + std::to_string(info.size) + "\t" + std::to_string(info.changed_ns) +
         "\t" + std::to_string(info.modified_ns) + "\n";
}

// `bundle` is the place of the offer's bundle among the stamps.
std::string OfferLine(std::size_t bundle, const ServiceOffer& offer) {
  return "offer\t" + std::to_string(bundle) + "\t" + OptionalField(offer.title) + "\t" +
         OptionalField(offer.port_name) + "\t" + (offer.takes_text ? "1" : "0") + "\t" +
         (offer.returns_text ? "1" : "0") + "\n";
}

std::optional<ServiceOffer> ParseOffer(const std::vector<std::string_view>& fields,
                                       const std::vector<BundleStamp>& stamps) {
  if (fields.size() != 6 || (fields[4] != "0" && fields[4] != "1") || (fields[5] != "0" && fields[5] != "1")) {
    return std::nullopt;
  }
  std::size_t bundle = 0;
  const std::string_view place = fields[1];
  const auto [end, error] = std::from_chars(place.data(), place.data() + place.size(), bundle);
  if (error != std::errc() || end != place.data() + place.size() || bundle >= stamps.size()) return std::nullopt;
  ServiceOffer offer;
  if (!ReadOptionalField(fields[2], &offer.title) || !ReadOptionalField(fields[3], &offer.port_name)) {
    return std::nullopt;
  }
  offer.bundle_path = stamps[bundle].bundle_path;
  offer.takes_text = fields[4] == "1";
  offer.returns_text = fields[5] == "1";
  return offer;
}

}  // namespace

std::string ServiceOfferCachePath() {
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  const std::string folder = cache_home != nullptr && cache_home[0] == '/'
                                 ? std::string(cache_home)
                                 : StringByAppendingPathComponent(HomeDirectory(), ".cache");
  return StringByAppendingPathComponent(folder, "vantrel/service-offers");
}

std::optional<std::vector<ServiceOffer>> ReadServiceOfferCache(const std::string& path,
                                                               const std::vector<BundleStamp>& stamps) {
  const Result<std::string> text = ReadWholeFile(path, kLargestCache);
  if (!text || !text->starts_with(kFirstLine)) return std::nullopt;
  // The stamps come first, and must be these very ones, in this order.
  std::string expected(kFirstLine);
  for (const BundleStamp& stamp : stamps) expected += StampLine(stamp);
  if (!text->starts_with(expected)) return std::nullopt;
  std::string_view rest = std::string_view(*text).substr(expected.size());
  std::vector<ServiceOffer> offers;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    const std::vector<std::string_view> fields = Split(rest.substr(0, end), '\t');
    rest.remove_prefix(end + 1);
    if (fields.front() != "offer") return std::nullopt;
    std::optional<ServiceOffer> offer = ParseOffer(fields, stamps);
    if (!offer) return std::nullopt;
    offers.push_back(std::move(*offer));
  }
  return offers;
}

void WriteServiceOfferCache(const std::string& path, const std::vector<BundleStamp>& stamps,
                            const std::vector<ServiceOffer>& offers) {
  for (const BundleStamp& stamp : stamps) {
    if (!IsSettled(stamp.info)) return;
  }
  std::string text(kFirstLine);
  for (const BundleStamp& stamp : stamps) text += StampLine(stamp);
  for (const ServiceOffer& offer : offers) {
    const auto bundle = std::find_if(stamps.begin(), stamps.end(),
                                     [&](const BundleStamp& stamp) { return stamp.bundle_path == offer.bundle_path; });
    if (bundle == stamps.end()) return;
    text += OfferLine(static_cast<std::size_t>(bundle - stamps.begin()), offer);
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  static_cast<void>(WriteFileAtomically(path, text));
}

}  // namespace vantrel
