// remove, update and restart: changing an installed service without hunting
// down its process by hand.
#include <cstdio>
#include <filesystem>

#include "bus/service_requests.h"
#include "bus/services.h"
#include "commands.h"
#include "create_checks.h"
#include "formats/property_list.h"
#include "platform/bundle_layout.h"
#include "platform/bundle_writer.h"
#include "service_lookup.h"

namespace vantrel::tool {
namespace {

namespace fs = std::filesystem;

constexpr OptionSpec kUpdateOptions[] = {
    {.name = "--script", .value = "FILE", .help = "copy FILE in as the script instead", .kind = ValueKind::kFile},
};

// The port the bundle's process claims on the bus: the one it registers,
// else that of the entry.
std::optional<std::string> RunningPort(const FoundBundle& found) {
  if (std::optional<std::string> registered = StringForKey(found.service.info, kPortNameKey)) return registered;
  const plist::Dictionary* entry = FindServiceEntry(found.service.info, found.title);
  return entry != nullptr ? ServiceEntryPortName(*entry) : std::nullopt;
}

// Stops the running service, if any, so that the next request starts a new
// process. false after printing why it would not stop.
bool StopService(const std::string& command, const FoundBundle& found, bool* was_running) {
  *was_running = false;
  const std::optional<std::string> port_name = RunningPort(found);
  if (!port_name) return true;
  Result<ServiceConnection> connection = ServiceConnection::Open();
  // Without a bus nothing of it can be running.
  if (!connection) return true;
  std::string error;
  *was_running = connection->RunningProcess(*port_name).has_value();
  if (!connection->Quit(*port_name, &error)) {
    PrintError(command + ": cannot stop \"" + found.title + "\": " + error);
    return false;
  }
  return true;
}

// What `vantrel update` writes into the bundle, or why it cannot: a usage
// error (no script to take) or the file that cannot be read.
struct UpdatePlan {
  BundleChange change;
  std::optional<std::string> usage_error;
};

UpdatePlan PlanUpdate(const FoundBundle& found, const std::optional<std::string>& script) {
  UpdatePlan plan;
  const plist::Dictionary& info = found.service.info;
  const plist::Dictionary* entry = FindServiceEntry(info, found.title);
  const std::optional<std::string> script_name = entry ? ServiceEntryUserData(*entry) : std::nullopt;
  if (!script_name || script_name->empty() || script_name->find('/') != std::string::npos) {
    plan.usage_error = InfoPlistPath(found.service.bundle_path) + ": the service names no script file (NSUserData) to update";
    return plan;
  }
  const std::optional<std::string> source = script ? script : ScriptSourceOf(info);
  if (!source) {
    plan.usage_error = "the bundle does not say where its script came from; give it with --script FILE";
    return plan;
  }
  std::error_code error;
  const std::string absolute = fs::absolute(*source, error).lexically_normal();
  if (!fs::is_regular_file(absolute, error)) {
    plan.usage_error = absolute + ": " + (error ? error.message() : "not a regular file");
    return plan;
  }
  plan.change.script = BundleChange::ScriptCopy{absolute, *script_name};
  // A new source is recorded, and a service that runs its script where it
  // lies follows it there.
  if (script) {
    const ScriptOrigin origin = ScriptOriginOf(info);
    RecordScriptOrigin(&plan.change, origin, absolute);
    if (origin == ScriptOrigin::kReferenced && !plan.change.alias) {
      plan.usage_error = "cannot make a reference to " + absolute;
    }
  }
  return plan;
}

int RunRemove(const Arguments& arguments) {
  const std::optional<FoundBundle> found = FindBundleOrSuggest("remove", arguments.operands().front());
  if (!found) return kExitUsage;
  const std::string& bundle = found->service.bundle_path;
  bool was_running = false;
  if (!StopService("remove", *found, &was_running)) return kExitUnreachable;
  std::error_code error;
  fs::remove_all(bundle, error);
  if (error) {
    PrintError("remove: cannot remove " + bundle + ": " + error.message());
    return kExitUnreachable;
  }
  // Prunes the bundle's activation file, so the bus no longer offers it.
  NSUpdateDynamicServices();
  std::printf("removed %s\n", bundle.c_str());
  return kExitOk;
}

int RunUpdate(const Arguments& arguments) {
  const std::optional<FoundBundle> found = FindBundleOrSuggest("update", arguments.operands().front());
  if (!found) return kExitUsage;
  const UpdatePlan plan = PlanUpdate(*found, arguments.Value("--script"));
  if (plan.usage_error) {
    PrintError("update: " + *plan.usage_error);
    return kExitUsage;
  }
  // What create would say of the script, only as a warning: the service is
  // the person's, and the old script is no better.
  if (const ScriptCheck check = CheckScript(plan.change.script->source); check.verdict != ScriptVerdict::kFine) {
    PrintError("warning: " + check.message);
  }
  // Script, alias and Info.plist are replaced together or not at all.
  if (const Status written = WriteBundleChange(found->service.bundle_path, plan.change); !written) {
    PrintError("update: nothing changed in " + found->service.bundle_path + ": " + written.error().Describe());
    return kExitUnreachable;
  }
  bool was_running = false;
  if (!StopService("update", *found, &was_running)) return kExitUnreachable;
  std::printf("updated %s\n", found->service.bundle_path.c_str());
  return kExitOk;
}

int RunRestart(const Arguments& arguments) {
  const std::optional<FoundBundle> found = FindBundleOrSuggest("restart", arguments.operands().front());
  if (!found) return kExitUsage;
  bool was_running = false;
  if (!StopService("restart", *found, &was_running)) return kExitUnreachable;
  std::printf("%s\n", was_running ? "stopped; the next request starts it afresh"
                                  : "was not running; the next request starts it");
  return kExitOk;
}

}  // namespace

const CommandSpec kRemoveCommand{
    .name = "remove",
    .summary = "stop the service and remove its bundle",
    .operands = kTitleOperand,
    .options = {},
    .description =
        "Stops the service TITLE if it runs, removes its bundle, and tells the bus\n"
        "it is gone.\n",
    .epilogue = {},
    .run = RunRemove,
};

const CommandSpec kUpdateCommand{
    .name = "update",
    .summary = "copy the service's script in again and restart it",
    .operands = kTitleOperand,
    .options = kUpdateOptions,
    .description =
        "Copies the service's script into its bundle again, from where it was made,\n"
        "or from FILE (a service made with --reference then runs FILE), and\n"
        "restarts the service so that its next request runs the new script.\n",
    .epilogue = {},
    .run = RunUpdate,
};

const CommandSpec kRestartCommand{
    .name = "restart",
    .summary = "stop the service; the next request starts it anew",
    .operands = kTitleOperand,
    .options = {},
    .description =
        "Stops the service TITLE if it runs; the next request starts it afresh, with\n"
        "its Info.plist read again.\n",
    .epilogue = {},
    .run = RunRestart,
};

}  // namespace vantrel::tool
