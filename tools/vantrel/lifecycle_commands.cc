// remove, update and restart: changing an installed service without hunting
// down its process by hand.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/paths.h"
#include "bus/bundle_layout.h"
#include "bus/service_requests.h"
#include "bus/services.h"
#include "commands.h"
#include "formats/property_list.h"
#include "platform/alias.h"
#include "platform/file_url.h"
#include "platform/property_list_file.h"
#include "service_lookup.h"

namespace vantrel::tool {
namespace {

namespace fs = std::filesystem;

constexpr OptionSpec kUpdateOptions[] = {
    {.name = "--script", .value = "FILE", .help = "copy FILE in as the script instead", .kind = ValueKind::kFile},
};

// Stops the running service, if any, so that the next request starts a new
// process. false after printing why it would not stop.
bool StopService(const std::string& command, const ServiceOffer& offer, bool* was_running) {
  *was_running = false;
  if (!offer.port_name) return true;
  std::string error;
  std::optional<ServiceConnection> connection = ServiceConnection::Open(&error);
  // Without a bus nothing of it can be running.
  if (!connection) return true;
  *was_running = connection->runningProcess(*offer.port_name).has_value();
  if (!connection->quit(*offer.port_name, &error)) {
    PrintError(command + ": cannot stop \"" + *offer.title + "\": " + error);
    return false;
  }
  return true;
}

// Copies `source` over `target` whole or not at all, executable by whoever may
// read it.
std::optional<std::string> ReplaceFile(const std::string& source, const std::string& target) {
  const std::string temporary = target + ".vantrel-update";
  std::error_code error;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy " + source + ": " + error.message();
  fs::permissions(temporary,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  error);
  if (!error) fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary);
    return "cannot replace " + target + ": " + error.message();
  }
  return std::nullopt;
}

// Copies the script in again and re-points a by-reference bundle; a message
// saying what failed, or nullopt.
std::optional<std::string> UpdateScript(const ServiceOffer& offer, const std::optional<std::string>& script) {
  const std::string info_path = InfoPlistPath(offer.bundle_path);
  std::optional<plist::Value> info = plist::ReadFile(info_path);
  if (!info || info->dictionary() == nullptr) return "cannot read " + info_path;
  plist::Dictionary& root = std::get<plist::Dictionary>(*info);
  const plist::Dictionary* entry = FindServiceEntry(root, *offer.title);
  const std::optional<std::string> script_name = entry ? ServiceEntryUserData(*entry) : std::nullopt;
  if (!script_name || script_name->empty() || script_name->find('/') != std::string::npos) {
    return info_path + ": the service names no script file (NSUserData) to update";
  }
  const bool reference = StringForKey(root, kReferenceTypeKey) == kAliasReferenceType;
  const char* source_key = reference ? kOriginalScriptPathKey : kScriptSourceKey;
  std::optional<std::string> source = script ? script : StringForKey(root, source_key);
  if (!source) return "the bundle does not say where its script came from; give it with --script FILE";

  std::error_code error;
  const std::string absolute = fs::absolute(*source, error).lexically_normal();
  if (!fs::is_regular_file(absolute, error)) return absolute + ": " + (error ? error.message() : "not a file");
  if (std::optional<std::string> failure = ReplaceFile(absolute, StringByAppendingPathComponent(ResourcesFolder(offer.bundle_path), *script_name))) {
    return failure;
  }
  if (!script) return std::nullopt;
  if (reference) {
    const std::optional<AliasObject> alias = MakeAlias(FileURL::fileURLWithPath(absolute));
    if (!alias) return "cannot make a reference to " + absolute;
    SaveAlias(*alias, AliasReferencePath(offer.bundle_path));
  }
  root[source_key] = absolute;
  if (!plist::WriteXmlFileAtomically(info_path, *info)) return "cannot write " + info_path + ": " + std::strerror(errno);
  return std::nullopt;
}

int RunRemove(const Arguments& arguments) {
  const std::optional<ServiceOffer> offer = FindServiceOrSuggest("remove", arguments.operands().front());
  if (!offer) return kExitUsage;
  bool was_running = false;
  if (!StopService("remove", *offer, &was_running)) return kExitUnreachable;
  std::error_code error;
  fs::remove_all(offer->bundle_path, error);
  if (error) {
    PrintError("remove: cannot remove " + offer->bundle_path + ": " + error.message());
    return kExitUnreachable;
  }
  // Prunes the bundle's activation file, so the bus no longer offers it.
  NSUpdateDynamicServices();
  std::printf("removed %s\n", offer->bundle_path.c_str());
  return kExitOk;
}

int RunUpdate(const Arguments& arguments) {
  const std::optional<ServiceOffer> offer = FindServiceOrSuggest("update", arguments.operands().front());
  if (!offer) return kExitUsage;
  if (const std::optional<std::string> failure = UpdateScript(*offer, arguments.Value("--script"))) {
    PrintError("update: " + *failure);
    return kExitUsage;
  }
  bool was_running = false;
  if (!StopService("update", *offer, &was_running)) return kExitUnreachable;
  std::printf("updated %s\n", offer->bundle_path.c_str());
  return kExitOk;
}

int RunRestart(const Arguments& arguments) {
  const std::optional<ServiceOffer> offer = FindServiceOrSuggest("restart", arguments.operands().front());
  if (!offer) return kExitUsage;
  bool was_running = false;
  if (!StopService("restart", *offer, &was_running)) return kExitUnreachable;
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
