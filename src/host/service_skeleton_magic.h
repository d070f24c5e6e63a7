// The provider: the one object of the process, and the front of the service.
// It holds the fields the service has always declared and hands each
// operation to the part that does it: the resolver and the choice prompt
// (locate/), the runner and the request handler (service/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/services.h"
#include "formats/property_list.h"
#include "locate/choice_prompt.h"
#include "locate/script_resolver.h"
#include "platform/alert.h"
#include "platform/bundle.h"
#include "platform/file_url.h"
#include "platform/user_notification.h"
#include "service/request_handler.h"
#include "service/script_runner.h"

namespace vantrel {

class ServiceSkeletonMagic : public ServicesProvider {
 public:
  // `bundle` is the bundle that holds the provider's class: the main bundle in
  // the service, a bundle in a temp folder in tests. The dialogs are where the
  // resolver and the choice prompt show themselves. All three must outlive the
  // provider, which is used on the service's one thread.
  ServiceSkeletonMagic(const Bundle& bundle, Alert& alert, UserNotificationCenter& notifications)
      : bundle_(bundle),
        prompt_(bundle, notifications, selectedScript),
        resolver_(bundle, alert, prompt_),
        runner_(resolver_),
        handler_(bundle, runner_) {}
  ServiceSkeletonMagic(const ServiceSkeletonMagic&) = delete;
  ServiceSkeletonMagic& operator=(const ServiceSkeletonMagic&) = delete;

  // The service entry (a copy of NSServices[0]), nullopt without NSServices.
  std::optional<plist::Dictionary> serviceInfo() const;
  // The script that print mode reports: the resolver's answer for NSPortName.
  std::optional<FileURL> urlToScript();
  // Resource path + script name, links resolved, standardized.
  FileURL ResourceScriptURL(const std::string& script_name) const;

  // One Services request.
  void doServiceWork(Pasteboard& pasteboard, const std::string& user_data, std::optional<std::string>* error,
                     RequestContext& request) override;

  // Which file is the script; nullopt when none may run.
  std::optional<FileURL> URLToCorrectScript(const std::string& script_name);
  // Asks the user to pick Script A or Script B and records the choice.
  std::optional<FileURL> askUserToPickScriptOne(const FileURL& one, const FileURL& two);

 private:
  // The class's fields as the service has always declared them; only the
  // choice prompt touches one of them (it clears selectedScript). The other
  // two are declared and never read.
  [[maybe_unused]] std::optional<std::vector<FileURL>> scriptCandidates;
  [[maybe_unused]] std::int8_t waitingForChoice = 0;
  std::optional<FileURL> selectedScript;

  const Bundle& bundle_;
  ChoicePrompt prompt_;
  ScriptResolver resolver_;
  ScriptRunner runner_;
  RequestHandler handler_;
};

}  // namespace vantrel
