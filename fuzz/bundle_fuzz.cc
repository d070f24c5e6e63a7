// Service bundles from anywhere (a zip, a share): the Info.plist and the
// strings table of a bundle in a service folder, read the way the service and
// the requester read them.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bus/bus_name.h"
#include "platform/bundle_layout.h"
#include "bus/service_folders.h"
#include "platform/bundle.h"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::abort();
  }
}

// $XDG_DATA_HOME/vantrel/Services/Fuzz.service, made once; only the service
// folder of this temporary data home is searched.
std::string BundlePath() {
  static const std::string path = [] {
    char folder[] = "/tmp/vantrel-bundle-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    setenv("XDG_DATA_HOME", folder, 1);
    setenv("XDG_DATA_DIRS", folder, 1);
    setenv("LANGUAGE", "de", 1);
    const std::string bundle = std::string(folder) + "/vantrel/Services/Fuzz.service";
    fs::create_directories(bundle + "/Contents/Resources/en.lproj");
    fs::create_directories(bundle + "/Contents/MacOS");
    return bundle;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Two bytes give the length of the Info.plist that follows (little-endian);
  // the strings table is the rest.
  if (size < 2) return 0;
  const std::size_t info_size = data[0] | (std::size_t{data[1]} << 8);
  const std::string_view info = input.substr(2, info_size);
  const std::string_view strings = input.substr(2 + info.size());
  const std::string bundle_path = BundlePath();
  WriteBytes(bundle_path + "/Contents/Info.plist", info);
  WriteBytes(bundle_path + "/Contents/Resources/en.lproj/Localizable.strings", strings);

  const vantrel::Bundle bundle(bundle_path);
  for (const vantrel::plist::Dictionary* entry : vantrel::ServiceEntries(bundle.infoDictionary())) {
    const std::optional<std::string> title = vantrel::ServiceEntryTitle(*entry);
    if (title) (void)bundle.localizedString(*title);
    (void)vantrel::ServiceEntryUserData(*entry);
    if (const auto port = vantrel::ServiceEntryPortName(*entry)) (void)vantrel::BusNameForPortName(*port);
  }
  (void)bundle.localizedString("Pick Script");
  for (const vantrel::InstalledService& service : vantrel::InstalledServices()) {
    (void)vantrel::BundleExecutablePath(service);
  }
  (void)vantrel::InstalledServiceOffers();
  return 0;
}
