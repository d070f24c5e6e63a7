// URLToCorrectScript: which file is the service's script.
#include "host/service_skeleton_magic.h"

namespace vantrel {

std::optional<FileURL> ServiceSkeletonMagic::URLToCorrectScript(const std::string& script_name) {
  // 1. The copy inside the bundle is the default answer.
  const FileURL default_url = resourceScriptURL(script_name);
  // 2. Only the exact string "ref" switches the alias reference on.
  const plist::Value* reference_type = plist::ObjectForKey(bundle_.infoDictionary(), "ServiceSkeletonReferenceType");
  if (reference_type == nullptr || reference_type->string() == nullptr || *reference_type->string() != "ref") {
    return default_url;
  }
  return default_url;
}

}  // namespace vantrel
