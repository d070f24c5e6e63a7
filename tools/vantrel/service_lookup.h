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

}  // namespace vantrel::tool
