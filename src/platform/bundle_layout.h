// A service bundle as every part of the system sees it: where its files lie,
// the keys of its Info.plist, the command-line switches of its executable, and
// the readers of its service entries. These names are shared with bundles made
// on the Mac, so each text here is exact. Pure text: no file is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/property_list.h"

namespace vantrel {

// Info.plist keys, top level.
inline constexpr char kNSServicesKey[] = "NSServices";
inline constexpr char kCFBundleExecutableKey[] = "CFBundleExecutable";
inline constexpr char kCFBundleIdentifierKey[] = "CFBundleIdentifier";
inline constexpr char kCFBundleInfoDictionaryVersionKey[] = "CFBundleInfoDictionaryVersion";
inline constexpr char kCFBundleNameKey[] = "CFBundleName";
inline constexpr char kCFBundlePackageTypeKey[] = "CFBundlePackageType";
inline constexpr char kCFBundleDevelopmentRegionKey[] = "CFBundleDevelopmentRegion";
inline constexpr char kPortNameKey[] = "ServiceSkeletonPortName";
inline constexpr char kExecutableNameKey[] = "ServiceSkeletonSuitableExecutableName";
inline constexpr char kReferenceTypeKey[] = "ServiceSkeletonReferenceType";
inline constexpr char kOriginalScriptPathKey[] = "ServiceSkeletonOriginalScriptPath";
// Where a copied script came from, for `vantrel update`.
inline constexpr char kScriptSourceKey[] = "VantrelScriptSource";
// The one value of kReferenceTypeKey that makes the alias reference count.
inline constexpr char kAliasReferenceType[] = "ref";

// Keys of one service entry (an element of NSServices).
inline constexpr char kNSMenuItemKey[] = "NSMenuItem";
inline constexpr char kNSMenuItemTitleKey[] = "default";  // inside NSMenuItem
inline constexpr char kNSMessageKey[] = "NSMessage";
inline constexpr char kNSPortNameKey[] = "NSPortName";
inline constexpr char kNSUserDataKey[] = "NSUserData";
inline constexpr char kNSSendTypesKey[] = "NSSendTypes";
inline constexpr char kNSReturnTypesKey[] = "NSReturnTypes";
inline constexpr char kDoServiceWorkMessage[] = "doServiceWork";

// Switches of the service executable, each counted only as a whole argument.
inline constexpr char kPrintScriptURLSwitch[] = "-VANTREL_PRINT_SCRIPT_URL_AND_QUIT";
inline constexpr char kRegisterServiceSwitch[] = "-VANTREL_REGISTER_SERVICE";

// The files of the bundle at `bundle_path`.
std::string InfoPlistPath(const std::string& bundle_path);          // Contents/Info.plist
std::string ExecutableFolder(const std::string& bundle_path);       // Contents/MacOS
std::string ResourcesFolder(const std::string& bundle_path);        // Contents/Resources
std::string AliasReferencePath(const std::string& bundle_path);     // Contents/Resources/Alias Reference
// Contents/Resources/<script_name>, joined as text: nothing is resolved.
std::string ResourceScriptPath(const std::string& bundle_path, const std::string& script_name);
std::string LocalizationFolder(const std::string& bundle_path, std::string_view language);  // <language>.lproj
// <language>.lproj/Localizable.strings: the table of the user-facing texts.
std::string LocalizableStringsPath(const std::string& bundle_path, std::string_view language);

// A top-level string of `dictionary`; nullopt when absent or not a string.
std::optional<std::string> StringForKey(const plist::Dictionary& dictionary, std::string_view key);

// The dictionaries of `info`'s NSServices array, in order; elements of
// another type are passed over. Empty when there is no such array.
std::vector<const plist::Dictionary*> ServiceEntries(const plist::Dictionary& info);

// NSServices[0] as the provider reads it: null when there is no array, it is
// empty, or its first element is no dictionary.
const plist::Dictionary* FirstServiceEntry(const plist::Dictionary& info);

// The title of FirstServiceEntry(info); nullopt where either is missing.
std::optional<std::string> FirstServiceTitle(const plist::Dictionary& info);

// The entry titled `title`; an empty title names the first entry. Null when
// no entry matches.
const plist::Dictionary* FindServiceEntry(const plist::Dictionary& info, const std::string& title);

// The entry's NSMenuItem/default: its title in the Services menu.
std::optional<std::string> ServiceEntryTitle(const plist::Dictionary& entry);
std::optional<std::string> ServiceEntryPortName(const plist::Dictionary& entry);  // NSPortName
std::optional<std::string> ServiceEntryUserData(const plist::Dictionary& entry);  // NSUserData
// Only the presence of NSSendTypes / NSReturnTypes counts, never their contents.
bool ServiceEntryTakesText(const plist::Dictionary& entry);
bool ServiceEntryGivesText(const plist::Dictionary& entry);

}  // namespace vantrel
