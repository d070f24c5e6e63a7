// Finding an installed service by the title a user typed.
#pragma once

#include <optional>
#include <string>

#include "bus/service_folders.h"

namespace vantrel::tool {

// The installed offer titled `title`: an exact match, else the one match
// that ignores case. nullopt after printing, for `command`, that there is
// none, with the closest titles as suggestions.
std::optional<ServiceOffer> FindServiceOrSuggest(const std::string& command, const std::string& title);

// For a command that stops or changes a service: the bundle in the service
// folders whose Info.plist, read now, offers the title FindServiceOrSuggest
// finds for `title`. The kept index of the offers only suggests the title;
// the bundle is never taken from it. nullopt after printing that there is none.
struct FoundBundle {
  InstalledService service;
  std::string title;  // as the bundle spells it
};
std::optional<FoundBundle> FindBundleOrSuggest(const std::string& command, const std::string& title);

}  // namespace vantrel::tool
