#include "platform/property_list_file.h"

#include <cerrno>

#include "base/strings.h"
#include "platform/log.h"
#include "platform/plist_library.h"
#include "platform/whole_file.h"

namespace vantrel::plist {
namespace {

// Far above any property list a bundle holds; libplist takes 32-bit lengths.
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

}  // namespace

Result<Value> ReadFile(const std::string& path, struct stat* info) {
  const Result<std::string> bytes = ReadWholeFile(path, kMaxFileSize, info);
  if (!bytes) return bytes.error();
  std::optional<Value> parsed = Parse(PlistLibrary(), *bytes);
  if (!parsed) return SystemError{"parse", path, EINVAL};
  return std::move(*parsed);
}

Result<Dictionary> ReadDictionaryFile(const std::string& path) {
  Result<Value> read = ReadFile(path);
  if (!read) return read.error();
  if (read->dictionary() == nullptr) return SystemError{"parse", path, EINVAL};
  return std::move(std::get<Dictionary>(*read));
}

Result<std::string> XmlFileBytes(const std::string& path, const Value& value) {
  std::optional<std::string> xml = ToXml(PlistLibrary(), value);
  if (!xml) {
    // Writing what is left would lose data or make a file no reader takes.
    NSLog(StringWithFormat("Left %@ as it was: %@, which an XML property list cannot hold",
                           {path, WhyNotXml(value).value_or("")}));
    return SystemError{"encode", path, EINVAL};
  }
  return std::move(*xml);
}

Status WriteXmlFileAtomically(const std::string& path, const Value& value) {
  const Result<std::string> xml = XmlFileBytes(path, value);
  if (!xml) return xml.error();
  return WriteFileAtomically(path, *xml);
}

}  // namespace vantrel::plist
