// The provider: the one object of the process, carrying every operation of the
// service. Its operations are defined beside the part of the system they belong
// to (host/, service/, locate/), the way the Mac class spreads over categories.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/alert.h"
#include "platform/bundle.h"
#include "platform/file_url.h"
#include "formats/property_list.h"
#include "bus/services.h"
#include "platform/user_notification.h"

namespace vantrel {

class ServiceSkeletonMagic : public ServicesProvider {
 public:
  // `bundle` is the bundle that holds the provider's class: the main bundle in
  // the service, a bundle in a temp folder in tests. The dialogs are where the
  // resolver and the choice prompt show themselves.
  ServiceSkeletonMagic(const Bundle& bundle, Alert& alert, UserNotificationCenter& notifications)
      : bundle_(bundle), alert_(alert), notifications_(notifications) {}

  // host/: the service entry (a copy of NSServices[0]), nullopt without NSServices.
  std::optional<plist::Dictionary> serviceInfo() const;
  // host/: the script that print mode reports: the resolver's answer for NSPortName.
  std::optional<FileURL> urlToScript();
  // host/: resource path + script name, links resolved, standardized.
  FileURL resourceScriptURL(const std::string& script_name) const;

  // service/: one Services request.
  void doServiceWork(Pasteboard& pasteboard, const std::string& user_data, std::optional<std::string>* error) override;
  // service/: runs the script once on `data` (nullopt: no input bytes at all);
  // output bytes or nullopt.
  std::optional<std::string> callThroughToScript(const std::string& script_name, std::optional<std::string_view> data,
                                                 bool expecting_output);

  // locate/: which file is the script; nullopt when none may run.
  std::optional<FileURL> URLToCorrectScript(const std::string& script_name);
  // locate/: asks the user to pick Script A or Script B and records the choice.
  std::optional<FileURL> askUserToPickScriptOne(const FileURL& one, const FileURL& two);

 private:
  std::optional<std::string> serviceTitle() const;

  // The class's fields as the service has always declared them; only the
  // choice prompt touches one of them (it clears selectedScript).
  std::optional<std::vector<FileURL>> scriptCandidates;
  std::int8_t waitingForChoice = 0;
  std::optional<FileURL> selectedScript;

  const Bundle& bundle_;
  Alert& alert_;
  UserNotificationCenter& notifications_;
};

}  // namespace vantrel
