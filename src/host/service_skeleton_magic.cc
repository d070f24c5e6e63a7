// The provider's configuration reads: the service entry, print mode's script,
// and the URL of the script copy inside the bundle.
#include "host/service_skeleton_magic.h"

#include "platform/file_manager.h"

namespace vantrel {

std::optional<plist::Dictionary> ServiceSkeletonMagic::serviceInfo() const {
  // 1. The loaded property list of the bundle that holds this class.
  const plist::Dictionary& info = bundle_.infoDictionary();
  // 2. NSServices[0]; anything that is not an array of dictionaries gives none.
  const plist::Value* services = plist::ObjectForKey(info, "NSServices");
  if (services == nullptr || services->array() == nullptr || services->array()->empty()) return std::nullopt;
  const plist::Dictionary* entry = services->array()->front().dictionary();
  if (entry == nullptr) return std::nullopt;
  // 3. A copy the caller holds for its own work.
  return *entry;
}

std::optional<std::string> ServiceSkeletonMagic::serviceTitle() const {
  const auto entry = serviceInfo();
  if (!entry) return std::nullopt;
  const plist::Value* menu_item = plist::ObjectForKey(*entry, "NSMenuItem");
  if (menu_item == nullptr || menu_item->dictionary() == nullptr) return std::nullopt;
  const plist::Value* title = plist::ObjectForKey(*menu_item->dictionary(), "default");
  if (title == nullptr || title->string() == nullptr) return std::nullopt;
  return *title->string();
}

std::optional<FileURL> ServiceSkeletonMagic::urlToScript() {
  // 1. The script name from the service entry's NSPortName.
  const auto entry = serviceInfo();
  const plist::Value* port_name = entry ? plist::ObjectForKey(*entry, "NSPortName") : nullptr;
  // Without a script name there is nothing to resolve: no script can be used.
  if (port_name == nullptr || port_name->string() == nullptr) return std::nullopt;
  // 2. The resolver's answer for it.
  return URLToCorrectScript(*port_name->string());
}

FileURL ServiceSkeletonMagic::resourceScriptURL(const std::string& script_name) const {
  // 1-2. The resource folder with the script name appended.
  const std::string joined = StringByAppendingPathComponent(bundle_.resourcePath(), script_name);
  // 3-4. A resource copy that is a link names the file it points to, wherever
  // that lies; then "..", "." and empty components are folded away.
  const std::string resolved = StringByStandardizingPath(StringByResolvingSymlinksInPath(joined));
  // 5.
  return FileURL::fileURLWithPath(resolved);
}

}  // namespace vantrel
