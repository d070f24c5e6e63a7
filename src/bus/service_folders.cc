#include "bus/service_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/file_manager.h"
#include "platform/bundle_layout.h"
#include "bus/service_offer_cache.h"
#include "platform/xdg_data_folders.h"
#include "platform/property_list_file.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsExecutableFile(const std::string& path) {
  bool is_directory = false;
  return FileExistsAtPath(path, &is_directory) && !is_directory && access(path.c_str(), X_OK) == 0;
}

// The stamp of the Info.plist of every entry of the service folders that has
// one, in the order InstalledServices reads them.
std::vector<BundleStamp> InstalledBundleStamps() {
  std::vector<BundleStamp> stamps;
  for (const std::string& folder : ServiceFolders()) {
    for (const std::string& name : SortedEntries(folder)) {
      const std::string bundle = StringByAppendingPathComponent(folder, name);
      struct stat info {};
      if (stat(InfoPlistPath(bundle).c_str(), &info) != 0) continue;
      stamps.push_back({bundle, StampOf(info)});
    }
  }
  return stamps;
}

}  // namespace

std::vector<std::string> ServiceFolders() {
  const std::vector<std::string> data_folders = XdgDataFolders();
  std::vector<std::string> folders;
  for (const std::string& data_folder : data_folders) {
    const std::string folder = StringByAppendingPathComponent(data_folder, "vantrel/Services");
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

std::vector<InstalledService> InstalledServices(std::vector<std::string>* unreadable) {
  std::vector<InstalledService> services;
  for (const std::string& folder : ServiceFolders()) {
    for (const std::string& name : SortedEntries(folder)) {
      const std::string bundle = StringByAppendingPathComponent(folder, name);
      bool is_directory = false;
      if (!FileExistsAtPath(bundle, &is_directory) || !is_directory) continue;
      const std::string info_path = InfoPlistPath(bundle);
      const Result<plist::Value> info = plist::ReadFile(info_path);
      if (!info || info->dictionary() == nullptr) {
        if (unreadable != nullptr && FileExistsAtPath(info_path, nullptr)) unreadable->push_back(bundle);
        continue;
      }
      const plist::Value* entries = plist::ObjectForKey(*info->dictionary(), kNSServicesKey);
      if (entries == nullptr || entries->array() == nullptr) continue;
      services.push_back({bundle, *info->dictionary()});
    }
  }
  return services;
}

std::optional<std::string> BundleExecutablePath(const InstalledService& service) {
  const std::string folder = ExecutableFolder(service.bundle_path);
  const plist::Value* named = plist::ObjectForKey(service.info, kCFBundleExecutableKey);
  if (named != nullptr && named->string() != nullptr) {
    const std::string path = StringByAppendingPathComponent(folder, *named->string());
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
  for (const std::string& name : SortedEntries(folder)) {
    const std::string path = StringByAppendingPathComponent(folder, name);
    if (IsExecutableFile(path)) return path;
  }
  return std::nullopt;
}

std::vector<ServiceOffer> InstalledServiceOffers() {
  // Taken before the bundles are read: a bundle that changes meanwhile is
  // read again next time.
  const std::vector<BundleStamp> stamps = InstalledBundleStamps();
  const std::string cache = ServiceOfferCachePath();
  if (std::optional<std::vector<ServiceOffer>> kept = ReadServiceOfferCache(cache, stamps)) return std::move(*kept);
  std::vector<ServiceOffer> offers;
  for (const InstalledService& service : InstalledServices()) {
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      offers.push_back({ServiceEntryTitle(*entry), ServiceEntryPortName(*entry), ServiceEntryTakesText(*entry),
                        ServiceEntryGivesText(*entry), service.bundle_path});
    }
  }
  WriteServiceOfferCache(cache, stamps, offers);
  return offers;
}

std::optional<ServiceOffer> FindInstalledServiceOffer(const std::string& title) {
  if (title.empty()) return std::nullopt;
  for (ServiceOffer& offer : InstalledServiceOffers()) {
    if (offer.title == title) return std::move(offer);
  }
  return std::nullopt;
}

std::optional<InstalledService> FindInstalledBundle(const std::string& title) {
  if (title.empty()) return std::nullopt;
  for (InstalledService& service : InstalledServices()) {
    if (FindServiceEntry(service.info, title) != nullptr) return std::move(service);
  }
  return std::nullopt;
}

}  // namespace vantrel
