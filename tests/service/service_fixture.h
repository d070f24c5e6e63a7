// A provider on a bundle in a temp folder, with scripts in its resource folder.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bus/request_context.h"
#include "host/service_skeleton_magic.h"
#include "support/no_dialogs.h"
#include "support/test_support.h"

namespace vantrel::test {

class ServiceFixture : public testing::Test {
 public:
  // Writes the bundle's Info.plist and makes the provider on it.
  ServiceSkeletonMagic& Provider(const InfoPlistOptions& options = {}) { return ProviderFromXml(InfoPlistXml(options)); }
  ServiceSkeletonMagic& ProviderFromXml(const std::string& info_plist) {
    WriteFile(bundle_ + "/Contents/Info.plist", info_plist);
    bundle_object_ = std::make_unique<Bundle>(bundle_);
    provider_ = std::make_unique<ServiceSkeletonMagic>(*bundle_object_, alert_, notifications_);
    return *provider_;
  }
  // A request's context as the bus method makes it, with no deadline and
  // nothing to cancel it.
  static RequestContext Unlimited() {
    return RequestContext(std::nullopt, {}, RequestContext::Reports::kOutcome, SIZE_MAX);
  }
  // callThroughToScript on `input` as the service's runner makes it, on the
  // bundle Provider() made; the answer's bytes, or nullopt.
  std::optional<std::string> Run(const std::string& script_name, const std::string& input, bool expecting_output) {
    std::optional<FileURL> selected;
    ChoicePrompt prompt(*bundle_object_, notifications_, selected);
    ScriptResolver resolver(*bundle_object_, alert_, prompt);
    ScriptRunner runner(resolver);
    RequestContext request = Unlimited();
    const std::optional<Payload> answer = runner.callThroughToScript(script_name, Payload(input), expecting_output, request);
    if (!answer) return std::nullopt;
    return std::string(answer->bytes().value_or("(unreadable)"));
  }

 protected:
  // A file in the bundle's resource folder.
  std::string Script(const std::string& name, const std::string& content, mode_t mode = 0755) {
    const std::string path = bundle_ + "/Contents/Resources/" + name;
    WriteFile(path, content, mode);
    return path;
  }

  TempDir dir_;
  std::string bundle_ = dir_ / "Test.service";
  // Bundles without an alias reference never show a dialog.
  NoAlert alert_;
  NoNotifications notifications_;
  std::unique_ptr<Bundle> bundle_object_;
  std::unique_ptr<ServiceSkeletonMagic> provider_;
};

}  // namespace vantrel::test
