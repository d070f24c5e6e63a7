#include "platform/property_list_file.h"

#include "platform/whole_file.h"

namespace vantrel::plist {
namespace {

// Far above any property list a bundle holds; libplist takes 32-bit lengths.
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

}  // namespace

std::optional<Value> ReadFile(const std::string& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path, kMaxFileSize);
  if (!bytes) return std::nullopt;
  return Parse(*bytes);
}

bool WriteXmlFileAtomically(const std::string& path, const Value& value) {
  const std::optional<std::string> xml = ToXml(value);
  return xml && WriteFileAtomically(path, *xml);
}

}  // namespace vantrel::plist
