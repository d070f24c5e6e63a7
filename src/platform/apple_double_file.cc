#include "platform/apple_double_file.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/whole_file.h"

namespace vantrel {
namespace {

// Sidecars hold a resource fork (at most ~16 MiB of data) and extended
// attributes; anything far beyond that is not one we should load whole.
constexpr std::size_t kMaxSidecarSize = 64u << 20;

}  // namespace

std::string SidecarPath(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return "._" + trimmed;
  return trimmed.substr(0, slash + 1) + "._" + trimmed.substr(slash + 1);
}

Result<AppleDouble> ReadSidecar(const std::string& path) {
  const std::string sidecar_path = SidecarPath(path);
  Result<std::string> bytes = ReadWholeFile(sidecar_path, kMaxSidecarSize);
  if (!bytes) {
    if (bytes.error().error == ENOENT) return AppleDouble();
    return bytes.error();
  }
  std::optional<AppleDouble> parsed = AppleDouble::Parse(*bytes);
  if (!parsed) return SystemError{"parse", sidecar_path, EINVAL};
  return std::move(*parsed);
}

Status WriteSidecar(const std::string& path, const AppleDouble& sidecar) {
  return WriteFileAtomically(SidecarPath(path), sidecar.Serialize());
}

}  // namespace vantrel
