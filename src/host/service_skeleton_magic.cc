#include "host/service_skeleton_magic.h"

#include "platform/bundle_layout.h"

namespace vantrel {

std::optional<plist::Dictionary> ServiceSkeletonMagic::serviceInfo() const {
  // A copy the caller holds for its own work.
  const plist::Dictionary* entry = FirstServiceEntry(bundle_.infoDictionary());
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

std::optional<FileURL> ServiceSkeletonMagic::urlToScript() {
  const plist::Dictionary* entry = FirstServiceEntry(bundle_.infoDictionary());
  const std::optional<std::string> port_name = entry != nullptr ? ServiceEntryPortName(*entry) : std::nullopt;
  // Without a script name there is nothing to resolve: no script can be used.
  if (!port_name) return std::nullopt;
  return resolver_.URLToCorrectScript(*port_name);
}

FileURL ServiceSkeletonMagic::ResourceScriptURL(const std::string& script_name) const {
  return resolver_.ResourceScriptURL(script_name);
}

void ServiceSkeletonMagic::doServiceWork(Pasteboard& pasteboard, const std::string& user_data,
                                         std::optional<std::string>* error, RequestContext& request) {
  handler_.doServiceWork(pasteboard, user_data, error, request);
}

std::optional<FileURL> ServiceSkeletonMagic::URLToCorrectScript(const std::string& script_name) {
  return resolver_.URLToCorrectScript(script_name);
}

std::optional<FileURL> ServiceSkeletonMagic::askUserToPickScriptOne(const FileURL& one, const FileURL& two) {
  return prompt_.askUserToPickScriptOne(one, two);
}

}  // namespace vantrel
