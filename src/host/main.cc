// The service executable: one provider for the whole run, then one of three
// run modes chosen by the command line. Exit status is 0 except for a failed
// registration in register mode.
#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/bundle_layout.h"
#include "host/run_modes.h"
#include "host/service_skeleton_magic.h"
#include "platform/alert.h"
#include "platform/bundle.h"
#include "platform/process_info.h"
#include "platform/service_log.h"
#include "platform/user_notification.h"

namespace {

constexpr char kServiceUsage[] =
    "Usage: vantrel-service [-VANTREL_REGISTER_SERVICE | -VANTREL_PRINT_SCRIPT_URL_AND_QUIT]\n"
    "\n"
    "The executable inside every service bundle (X.service/Contents/MacOS/); the\n"
    "session bus starts it to serve the bundle's services, and 'vantrel create'\n"
    "puts a copy in each new bundle. Without an option it serves requests until\n"
    "it is idle or told to quit.\n"
    "\n"
    "  -VANTREL_REGISTER_SERVICE           make the bus able to start every\n"
    "                                      installed service on demand, then end\n"
    "  -VANTREL_PRINT_SCRIPT_URL_AND_QUIT  print the file:// URL of the script a\n"
    "                                      request would run, then end\n"
    "  --version                           print the version\n"
    "\n"
    "Log lines go to the user's journal, or where there is none to\n"
    "$XDG_STATE_HOME/vantrel/<bundle name>.log; 'vantrel log TITLE' shows them.\n";

}  // namespace

int main() {
  using namespace vantrel;
  const std::vector<std::string>& arguments = ProcessInfo::processInfo().arguments();
  if (ArgumentsContain(arguments, "--version")) {
    std::puts("vantrel-service " VANTREL_VERSION);
    return 0;
  }
  if (ArgumentsContain(arguments, "--help")) {
    std::fputs(kServiceUsage, stdout);
    return 0;
  }
  // A script that stops reading its input must not take the service down.
  std::signal(SIGPIPE, SIG_IGN);

  const Bundle& bundle = Bundle::mainBundle();
  KeepServiceLog(ServiceLogName(bundle.bundlePath()));
  const std::unique_ptr<Alert> alert = NewZenityAlert();
  const std::unique_ptr<UserNotificationCenter> notifications = NewZenityUserNotificationCenter();
  auto provider = std::make_unique<ServiceSkeletonMagic>(bundle, *alert, *notifications);

  int status = 0;
  if (ArgumentsContain(arguments, kPrintScriptURLSwitch)) {
    RunPrintMode(*provider);
  } else {
    status = RunServiceMode(*provider, bundle);
  }
  provider.reset();
  return status;
}
