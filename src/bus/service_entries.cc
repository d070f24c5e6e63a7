#include "bus/service_entries.h"

namespace vantrel {

std::vector<const plist::Dictionary*> ServiceEntries(const plist::Dictionary& info) {
  std::vector<const plist::Dictionary*> entries;
  const plist::Value* services = plist::ObjectForKey(info, "NSServices");
  if (services == nullptr || services->array() == nullptr) return entries;
  for (const plist::Value& element : *services->array()) {
    if (element.dictionary() != nullptr) entries.push_back(element.dictionary());
  }
  return entries;
}

std::optional<std::string> ServiceEntryTitle(const plist::Dictionary& entry) {
  const plist::Value* menu_item = plist::ObjectForKey(entry, "NSMenuItem");
  if (menu_item == nullptr || menu_item->dictionary() == nullptr) return std::nullopt;
  const plist::Value* title = plist::ObjectForKey(*menu_item->dictionary(), "default");
  if (title == nullptr || title->string() == nullptr) return std::nullopt;
  return *title->string();
}

const plist::Dictionary* FindServiceEntry(const plist::Dictionary& info, const std::string& title) {
  const std::vector<const plist::Dictionary*> entries = ServiceEntries(info);
  if (title.empty()) return entries.empty() ? nullptr : entries.front();
  for (const plist::Dictionary* entry : entries) {
    if (ServiceEntryTitle(*entry) == title) return entry;
  }
  return nullptr;
}

std::optional<std::string> ServiceEntryString(const plist::Dictionary& entry, const std::string& key) {
  const plist::Value* value = plist::ObjectForKey(entry, key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

}  // namespace vantrel
