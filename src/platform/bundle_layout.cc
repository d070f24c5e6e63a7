#include "platform/bundle_layout.h"

#include "base/paths.h"

namespace vantrel {

std::string InfoPlistPath(const std::string& bundle_path) {
  return StringByAppendingPathComponent(bundle_path, "Contents/Info.plist");
}

std::string ExecutableFolder(const std::string& bundle_path) {
  return StringByAppendingPathComponent(bundle_path, "Contents/MacOS");
}

std::string ResourcesFolder(const std::string& bundle_path) {
  return StringByAppendingPathComponent(bundle_path, "Contents/Resources");
}

std::string AliasReferencePath(const std::string& bundle_path) {
  return StringByAppendingPathComponent(ResourcesFolder(bundle_path), "Alias Reference");
}

std::string ResourceScriptPath(const std::string& bundle_path, const std::string& script_name) {
  return StringByAppendingPathComponent(ResourcesFolder(bundle_path), script_name);
}

std::string LocalizationFolder(const std::string& bundle_path, std::string_view language) {
  return StringByAppendingPathComponent(ResourcesFolder(bundle_path), std::string(language) + ".lproj");
}

std::string LocalizableStringsPath(const std::string& bundle_path, std::string_view language) {
  return StringByAppendingPathComponent(LocalizationFolder(bundle_path, language), "Localizable.strings");
}

std::optional<std::string> StringForKey(const plist::Dictionary& dictionary, std::string_view key) {
  const plist::Value* value = plist::ObjectForKey(dictionary, std::string(key));
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

std::vector<const plist::Dictionary*> ServiceEntries(const plist::Dictionary& info) {
  std::vector<const plist::Dictionary*> entries;
  const plist::Value* services = plist::ObjectForKey(info, kNSServicesKey);
  if (services == nullptr || services->array() == nullptr) return entries;
  for (const plist::Value& element : *services->array()) {
    if (element.dictionary() != nullptr) entries.push_back(element.dictionary());
  }
  return entries;
}

const plist::Dictionary* FirstServiceEntry(const plist::Dictionary& info) {
  const plist::Value* services = plist::ObjectForKey(info, kNSServicesKey);
  if (services == nullptr || services->array() == nullptr || services->array()->empty()) return nullptr;
  return services->array()->front().dictionary();
}

std::optional<std::string> FirstServiceTitle(const plist::Dictionary& info) {
  const plist::Dictionary* entry = FirstServiceEntry(info);
  return entry != nullptr ? ServiceEntryTitle(*entry) : std::nullopt;
}

const plist::Dictionary* FindServiceEntry(const plist::Dictionary& info, const std::string& title) {
  const std::vector<const plist::Dictionary*> entries = ServiceEntries(info);
  if (title.empty()) return entries.empty() ? nullptr : entries.front();
  for (const plist::Dictionary* entry : entries) {
    if (ServiceEntryTitle(*entry) == title) return entry;
  }
  return nullptr;
}

std::optional<std::string> ServiceEntryTitle(const plist::Dictionary& entry) {
  const plist::Value* menu_item = plist::ObjectForKey(entry, kNSMenuItemKey);
  if (menu_item == nullptr || menu_item->dictionary() == nullptr) return std::nullopt;
  return StringForKey(*menu_item->dictionary(), kNSMenuItemTitleKey);
}

std::optional<std::string> ServiceEntryPortName(const plist::Dictionary& entry) {
  return StringForKey(entry, kNSPortNameKey);
}

std::optional<std::string> ServiceEntryUserData(const plist::Dictionary& entry) {
  return StringForKey(entry, kNSUserDataKey);
}

bool ServiceEntryTakesText(const plist::Dictionary& entry) {
  return plist::ObjectForKey(entry, kNSSendTypesKey) != nullptr;
}

bool ServiceEntryGivesText(const plist::Dictionary& entry) {
  return plist::ObjectForKey(entry, kNSReturnTypesKey) != nullptr;
}

}  // namespace vantrel
