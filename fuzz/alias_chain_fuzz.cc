// Alias files from anywhere (a bundle copied from a Mac): the AppleDouble
// sidecar of "Alias Reference", its resource fork, the 'alis' record in it,
// and the record resolved against a small tree of files.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "formats/alias_record.h"
#include "platform/alias.h"
#include "platform/item_icon.h"
#include "platform/item_info.h"

namespace {

namespace fs = std::filesystem;

// A fixed place, so that the seeds' recorded paths find their files again.
constexpr char kRoot[] = "/tmp/vantrel-alias-fuzz";

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::abort();
  }
}

// The tree records point into: a script, a folder, a package. HOME is the
// root, so that a search for a moved file widens no further than it.
std::string AliasPath() {
  static const std::string path = [] {
    const std::string root = kRoot;
    fs::create_directories(root + "/tree/sub/App.app/Contents");
    fs::create_directories(root + "/bundle/Contents/Resources");
    WriteBytes(root + "/tree/script.sh", "#!/bin/sh\ncat\n");
    chmod((root + "/tree/script.sh").c_str(), 0755);
    WriteBytes(root + "/tree/sub/notes.txt", "notes");
    setenv("HOME", kRoot, 1);
    const std::string alias = root + "/bundle/Contents/Resources/Alias Reference";
    WriteBytes(alias, "");
    return alias;
  }();
  return path;
}

// A record whose file is gone is searched for from where it was up to the
// home folder, or else over its whole disk: from outside the tree that is a
// walk of the machine's disk, which no fuzzer can afford at every input.
bool PointsIntoTheTree(const vantrel::AliasObject& alias) {
  const std::optional<vantrel::AliasRecord> record = vantrel::ParseAliasRecord(alias.record);
  const std::optional<std::string> path = record ? record->PosixPath() : std::nullopt;
  if (!path || !path->starts_with(std::string(kRoot) + "/")) return false;
  for (const fs::path& component : fs::path(*path)) {
    if (component == "." || component == "..") return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string alias_path = AliasPath();
  const std::string sidecar = fs::path(alias_path).parent_path() / "._Alias Reference";
  WriteBytes(sidecar, std::string(reinterpret_cast<const char*>(data), size));
  const std::optional<vantrel::AliasObject> alias = vantrel::LoadAlias(alias_path);
  if (!alias || !PointsIntoTheTree(*alias)) return 0;
  const std::optional<std::string> resolved = vantrel::ResolveAlias(*alias);
  if (!resolved) return 0;
  // What resolving found is then looked at as the service would show it.
  (void)vantrel::IconFamilyForItem(*resolved, vantrel::ItemInfoFlags(*resolved).value_or(0));
  return 0;
}
