#include "platform/file_url.h"

#include <cstring>

#include "platform/file_manager.h"

namespace vantrel {

FileURL FileURL::fileURLWithPath(const std::string& path) {
  bool is_directory = false;
  const bool exists = FileExistsAtPath(path, &is_directory);
  return FileURL(path, exists && is_directory);
}

std::string FileURL::absoluteString() const {
  static constexpr char kKept[] = "-._~/!$&'()*+,;=:@";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char c : path_) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
    if (alnum || (byte != 0 && std::strchr(kKept, byte) != nullptr)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  if (is_directory_ && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

}  // namespace vantrel
