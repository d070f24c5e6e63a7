// The service executable: one provider for the whole run, then one of three
// run modes chosen by the command line. Exit status is 0 except for a failed
// registration in register mode.
#include <csignal>
#include <memory>

#include "bus/bundle_layout.h"
#include "host/run_modes.h"
#include "host/service_skeleton_magic.h"
#include "platform/alert.h"
#include "platform/bundle.h"
#include "platform/process_info.h"
#include "platform/user_notification.h"

int main() {
  using namespace vantrel;
  // A script that stops reading its input must not take the service down.
  std::signal(SIGPIPE, SIG_IGN);

  const Bundle& bundle = Bundle::mainBundle();
  const std::unique_ptr<Alert> alert = NewZenityAlert();
  const std::unique_ptr<UserNotificationCenter> notifications = NewZenityUserNotificationCenter();
  auto provider = std::make_unique<ServiceSkeletonMagic>(bundle, *alert, *notifications);

  int status = 0;
  if (ArgumentsContain(ProcessInfo::processInfo().arguments(), kPrintScriptURLSwitch)) {
    RunPrintMode(*provider);
  } else {
    status = RunServiceMode(*provider, bundle);
  }
  provider.reset();
  return status;
}
