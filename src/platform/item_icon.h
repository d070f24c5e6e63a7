// The icon the desktop shows for an item, as an 'icns' icon family.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// The freedesktop icon of `path` from the installed icon theme (Adwaita, then
// hicolor): the folder icon for folders, application-x-executable for
// applications and for executables of no known type, else the icon of the
// file's MIME type (by name, from the shared MIME database) or of its
// generic type, text-x-generic last. Every size with a PNG element type goes
// in. `item_flags` are the item's ItemInfoFlags. nullopt when the theme has
// no PNG of any of those names.
std::optional<std::string> IconFamilyForItem(const std::string& path, std::uint32_t item_flags);

}  // namespace vantrel
