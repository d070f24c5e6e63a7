#include "host/run_modes.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "platform/log.h"
#include "platform/platform_exception.h"
#include "platform/process_info.h"
#include "bus/services.h"
#include "base/strings.h"

namespace vantrel {
namespace {

// A top-level string of the loaded property list; a missing key, or a value of
// another type, reads as nil.
std::optional<std::string> StringForKey(const Bundle& bundle, const std::string& key) {
  const plist::Value* value = plist::ObjectForKey(bundle.infoDictionary(), key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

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

void RunServiceMode(ServiceSkeletonMagic& provider, const Bundle& main_bundle) {
  ProcessInfo& process = ProcessInfo::processInfo();
  // 1. The port name, then the stem of the process name.
  const std::optional<std::string> port_name = StringForKey(main_bundle, "ServiceSkeletonPortName");
  const std::optional<std::string> executable_name = StringForKey(main_bundle, "ServiceSkeletonSuitableExecutableName");
  // 2.
  const std::string service_process_name = StringWithFormat("%@Service", {OrNull(executable_name)});
  process.setProcessName(service_process_name);
  // 3.
  NSLog(StringWithFormat("Starting service: %@ (%@)", {process.processName(), OrNull(port_name)}));
  // 4-5.
  NSRegisterServicesProvider(provider, port_name);
  NSUpdateDynamicServices();
  // 6.
  NSLog(StringWithFormat("Registered %@ for services!", {service_process_name}));
  // 7.
  if (ArgumentsContain(process.arguments(), kRegisterServiceSwitch)) {
    NSLog("Exiting since we're just registering the service.");
  } else {
    // 8-9.
    RunLoopGuarded();
  }
  // 10.
  NSLog(StringWithFormat("Exiting service %@...", {service_process_name}));
}

}  // namespace vantrel
