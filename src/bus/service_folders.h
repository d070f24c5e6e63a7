// The installed services: bundles in the service folders, the way the
// requester finds a service by title and the bus learns what it may start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/property_list.h"

namespace vantrel {

// The folders searched, in order: $XDG_DATA_HOME/vantrel/Services (default
// $HOME/.local/share/vantrel/Services), then vantrel/Services under each of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Empty or relative
// variables count as unset; a folder named twice is listed once.
std::vector<std::string> ServiceFolders();

struct InstalledService {
  std::string bundle_path;
  plist::Dictionary info;  // the root dictionary of Contents/Info.plist
};

// Every service bundle (a directory whose Contents/Info.plist holds an
// NSServices array), folder by folder in search order, by name within one.
// Folders that are missing or unreadable are passed over; a bundle whose
// Contents/Info.plist exists but cannot be read is added to `unreadable`.
std::vector<InstalledService> InstalledServices(std::vector<std::string>* unreadable = nullptr);

// The program the bus starts for the bundle: Contents/MacOS/ followed by
// CFBundleExecutable, or, without that key, the first executable file there
// by name. nullopt when there is none.
std::optional<std::string> BundleExecutablePath(const InstalledService& service);

// One service a bundle offers: an entry of its NSServices array.
struct ServiceOffer {
  std::optional<std::string> title;      // NSMenuItem/default
  std::optional<std::string> port_name;  // NSPortName
  bool takes_text = false;               // NSSendTypes present
  bool returns_text = false;             // NSReturnTypes present
  std::string bundle_path;
};

// Every entry of every installed service, in the order of InstalledServices.
std::vector<ServiceOffer> InstalledServiceOffers();

// The first installed offer titled `title` (never matched by an empty title),
// by the kept index of the offers.
std::optional<ServiceOffer> FindInstalledServiceOffer(const std::string& title);

// For what changes a bundle: the first bundle in the service folders whose
// Info.plist, read now, offers `title` (never matched by an empty title).
// Never taken from the kept index.
std::optional<InstalledService> FindInstalledBundle(const std::string& title);

}  // namespace vantrel
