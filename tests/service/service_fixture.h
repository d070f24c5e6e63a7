// The service's parts (resolver, runner, request handler) on a bundle in a
// temp folder, with scripts in its resource folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "bus/request_context.h"
#include "locate/choice_prompt.h"
#include "locate/script_resolver.h"
#include "service/request_handler.h"
#include "service/script_runner.h"
#include "support/no_dialogs.h"
#include "support/test_support.h"

namespace vantrel::test {

// The parts joined as one service process joins them, with its two calls.
struct ServiceParts {
  ServiceParts(const Bundle& bundle, Alert& alert, UserNotificationCenter& notifications)
      : prompt(bundle, notifications, selected_script), resolver(bundle, alert, prompt), runner(resolver),
        handler(bundle, runner) {}

  void doServiceWork(Pasteboard& pasteboard, const std::string& user_data, std::optional<std::string>* error,
                     RequestContext& request) {
    handler.doServiceWork(pasteboard, user_data, error, request);
  }

  std::optional<FileURL> selected_script;
  ChoicePrompt prompt;
  ScriptResolver resolver;
  ScriptRunner runner;
  RequestHandler handler;
};

class ServiceFixture : public testing::Test {
 public:
  // Writes the bundle's Info.plist and makes the service's parts on it.
  ServiceParts& Provider(const InfoPlistOptions& options = {}) { return ProviderFromXml(InfoPlistXml(options)); }
  ServiceParts& ProviderFromXml(const std::string& info_plist) {
    WriteFile(bundle_ + "/Contents/Info.plist", info_plist);
    provider_.reset();
    bundle_object_ = std::make_unique<Bundle>(bundle_);
    provider_ = std::make_unique<ServiceParts>(*bundle_object_, alert_, notifications_);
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
    return std::string(answer->Bytes().value_or("(unreadable)"));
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
  std::unique_ptr<ServiceParts> provider_;
};

}  // namespace vantrel::test
