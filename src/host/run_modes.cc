#include "host/run_modes.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "base/strings.h"
#include "platform/bundle_layout.h"
#include "bus/services.h"
#include "platform/log.h"
#include "platform/platform_exception.h"
#include "platform/process_info.h"

namespace vantrel {
namespace {

std::string_view OrNull(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view("(null)");
}

void RunLoopGuarded() {
  RunLoop& loop = RunLoop::currentRunLoop();
  try {
    loop.configureAsServer();
    loop.run();
  } catch (const PlatformException& exception) {
    NSLog(exception.description());
  } catch (const std::exception& exception) {
    NSLog(exception.what());
  }
}

}  // namespace

bool ArgumentsContain(const std::vector<std::string>& arguments, const std::string& argument) {
  return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

void RunPrintMode(ServiceSkeletonMagic& provider) {
  const std::optional<FileURL> url = provider.urlToScript();
  const std::string line = url ? url->absoluteString() : std::string();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int RunServiceMode(ServiceSkeletonMagic& provider, const Bundle& main_bundle) {
  ProcessInfo& process = ProcessInfo::processInfo();
  // A missing key, or a value of another type, reads as nil.
  const plist::Dictionary& info = main_bundle.infoDictionary();
  const std::optional<std::string> port_name = StringForKey(info, kPortNameKey);
  const std::optional<std::string> executable_name = StringForKey(info, kExecutableNameKey);
  const std::string service_process_name = StringWithFormat("%@Service", {OrNull(executable_name)});
  process.setProcessName(service_process_name);
  // The log lines of this function are exact texts that people and scripts
  // look for.
  NSLog(StringWithFormat("Starting service: %@ (%@)", {process.processName(), OrNull(port_name)}));
  const bool registering = ArgumentsContain(process.arguments(), kRegisterServiceSwitch);
  const bool registered = NSRegisterServicesProvider(provider, port_name);
  // Registering is the update itself, and its status says how it went. A
  // service the bus started for a request serves that request first.
  bool activation_written = true;
  if (registering) {
    activation_written = NSUpdateDynamicServices();
  } else {
    RunLoop::currentRunLoop().UpdateDynamicServicesWhenIdle();
  }
  NSLog(StringWithFormat("Registered %@ for services!", {service_process_name}));
  int status = 0;
  if (registering) {
    NSLog("Exiting since we're just registering the service.");
    if (!registered || !activation_written) status = 1;
  } else {
    RunLoopGuarded();
  }
  NSLog(StringWithFormat("Exiting service %@...", {service_process_name}));
  return status;
}

}  // namespace vantrel
