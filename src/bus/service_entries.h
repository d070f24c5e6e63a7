// The service declarations of a bundle's property list: the dictionaries of
// its NSServices array, read the way the Services mechanism reads them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/property_list.h"

namespace vantrel {

// The dictionaries of `info`'s NSServices array, in order; elements of
// another type are passed over. Empty when there is no such array.
std::vector<const plist::Dictionary*> ServiceEntries(const plist::Dictionary& info);

// The entry's NSMenuItem/default: its title in the Services menu.
std::optional<std::string> ServiceEntryTitle(const plist::Dictionary& entry);

// The entry titled `title`; an empty title names the first entry. Null when
// no entry matches.
const plist::Dictionary* FindServiceEntry(const plist::Dictionary& info, const std::string& title);

// A string value of the entry (NSPortName, NSMessage, NSUserData); nullopt
// when absent or not a string.
std::optional<std::string> ServiceEntryString(const plist::Dictionary& entry, const std::string& key);

}  // namespace vantrel
