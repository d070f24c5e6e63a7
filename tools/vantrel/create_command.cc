#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "bus/pasteboard.h"
#include "bus/service_folders.h"
#include "commands.h"
#include "create_checks.h"
#include "formats/property_list.h"
#include "platform/bundle_layout.h"
#include "platform/bundle_writer.h"
#include "platform/child_process.h"
#include "platform/file_manager.h"
#include "platform/whole_file.h"

namespace vantrel::tool {
namespace {

namespace fs = std::filesystem;

constexpr char kCreateUsage[] =
    "Usage: vantrel create SCRIPT [--title T] [--reference] [--no-input] [--no-output] [--into DIR]\n"
    "\n"
    "Makes the service bundle T.service from SCRIPT (an executable, or an\n"
    "AppleScript ending in .applescript or .scpt) in your service folder, and\n"
    "registers it so that 'vantrel perform T' starts it.\n"
    "\n"
    "  --title T     the service's title (default: SCRIPT's name without extension)\n"
    "  --reference   also keep a reference to SCRIPT where it lies, so that the\n"
    "                service runs that file, and follows it when it moves\n"
    "  --no-input    the service takes no text\n"
    "  --no-output   the service returns no text\n"
    "  --into DIR    make the bundle in DIR instead; the bus starts services only\n"
    "                from the service folders ('vantrel list --help' names them)\n";

struct CreateOptions {
  std::string script;
  std::optional<std::string> title;
  bool reference = false;
  bool takes_input = true;
  bool gives_output = true;
  std::optional<std::string> into;
};

std::optional<CreateOptions> ParseArguments(const std::vector<std::string>& arguments, bool* help) {
  CreateOptions options;
  std::optional<std::string> script;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (argument == "--help" || argument == "-h") {
      *help = true;
      return std::nullopt;
    } else if (argument == "--reference") {
      options.reference = true;
    } else if (argument == "--no-input") {
      options.takes_input = false;
    } else if (argument == "--no-output") {
      options.gives_output = false;
    } else if ((argument == "--title" || argument == "--into") && has_value) {
      (argument == "--title" ? options.title : options.into) = arguments[++i];
    } else if (argument.starts_with("-")) {
      PrintError("create: " + (argument == "--title" || argument == "--into" ? argument + " needs a value"
                                                                               : "unknown option \"" + argument + "\""));
      return std::nullopt;
    } else if (!script) {
      script = argument;
    } else {
      PrintError("create: one SCRIPT only; \"" + argument + "\" is one too many");
      return std::nullopt;
    }
  }
  if (!script) {
    PrintError("create: which script? Give the SCRIPT to make a service of");
    return std::nullopt;
  }
  options.script = *script;
  return options;
}

// The stem of the service's process name: the title's ASCII letters and digits.
std::string ExecutableName(const std::string& title) {
  std::string name;
  for (const char c : title) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  }
  return name.empty() ? "Vantrel" : name;
}

plist::Dictionary InfoDictionary(const CreateOptions& options, const std::string& title, const std::string& script_name,
                                 const std::string& executable_name) {
  plist::Dictionary entry = {
      {kNSMenuItemKey, plist::Dictionary{{kNSMenuItemTitleKey, title}}},
      {kNSMessageKey, kDoServiceWorkMessage},
      {kNSPortNameKey, script_name},
      {kNSUserDataKey, script_name},
  };
  const plist::Array text_type = {kNSStringPboardType};
  if (options.takes_input) entry[kNSSendTypesKey] = text_type;
  if (options.gives_output) entry[kNSReturnTypesKey] = text_type;
  return {
      {kCFBundleExecutableKey, executable_name},
      {kCFBundleIdentifierKey, "org.vantrel.service." + executable_name},
      {kCFBundleInfoDictionaryVersionKey, "6.0"},
      {kCFBundleNameKey, title},
      {kCFBundlePackageTypeKey, "APPL"},
      {kNSServicesKey, plist::Array{entry}},
      {kPortNameKey, script_name},
      {kExecutableNameKey, executable_name},
  };
}

// The stripped copy in ../lib/vantrel/ (installed, or kept there by the build),
// else the one beside us in the build tree.
std::string ServiceExecutableBesideUs() {
  std::error_code error;
  const fs::path bin = fs::read_symlink("/proc/self/exe", error).parent_path();
  const fs::path stripped = bin.parent_path() / "lib/vantrel/vantrel-service";
  return (fs::exists(stripped, error) ? stripped : bin / "vantrel-service").string();
}

// Fills the new bundle folder `bundle`; a message saying what failed, or nullopt.
std::optional<std::string> FillBundle(const std::string& bundle, const CreateOptions& options,
                                      const std::string& script_path, const plist::Dictionary& info) {
  const std::string executable =
      StringByAppendingPathComponent(ExecutableFolder(bundle), *StringForKey(info, kCFBundleExecutableKey));
  std::error_code error;
  fs::create_directories(ExecutableFolder(bundle), error);
  if (!error) fs::create_directories(LocalizationFolder(bundle, "en"), error);
  if (error) return "cannot make the folders of " + bundle + ": " + error.message();
  // A copy, not a link: the service finds its bundle from its own executable's path.
  if (!fs::copy_file(ServiceExecutableBesideUs(), executable, error)) {
    return "cannot copy " + ServiceExecutableBesideUs() + ": " + error.message();
  }
  if (const Status written = WriteFileAtomically(LocalizableStringsPath(bundle, "en"), EnglishLocalizableStrings());
      !written) {
    return "cannot write " + written.error().Describe();
  }
  BundleChange change;
  change.script = BundleChange::ScriptCopy{script_path, *StringForKey(info, kPortNameKey)};
  change.info_keys = info;
  change.info_base = InfoPlistBase::kNew;
  const ScriptOrigin origin = options.reference ? ScriptOrigin::kReferenced : ScriptOrigin::kCopied;
  RecordScriptOrigin(&change, origin, script_path);
  if (origin == ScriptOrigin::kReferenced && !change.alias) return "cannot make a reference to " + script_path;
  if (const Status written = WriteBundleChange(bundle, change); !written) {
    return "cannot write the bundle: " + written.error().Describe();
  }
  return std::nullopt;
}

}  // namespace

int RunCreate(const std::vector<std::string>& arguments) {
  bool help = false;
  const std::optional<CreateOptions> options = ParseArguments(arguments, &help);
  if (help) {
    std::fputs(kCreateUsage, stdout);
    return kExitOk;
  }
  if (!options) return kExitUsage;

  std::error_code error;
  const std::string script_path = fs::absolute(options->script, error).lexically_normal();
  if (!fs::is_regular_file(script_path, error)) {
    PrintError("create: " + options->script + ": " + (error ? error.message() : "not a file"));
    return kExitUsage;
  }
  const ScriptCheck check = CheckScript(script_path);
  if (check.verdict == ScriptVerdict::kRefuse) {
    PrintError("create: " + check.message);
    return kExitUsage;
  }
  if (check.verdict == ScriptVerdict::kWarn) PrintError("warning: " + check.message);
  const std::string title = options->title.value_or(fs::path(script_path).stem());
  if (title.empty() || title.find('/') != std::string::npos || title == "." || title == "..") {
    PrintError("create: \"" + title + "\" cannot name a bundle; give another --title");
    return kExitUsage;
  }
  const std::string folder = options->into.value_or(ServiceFolders().front());
  const std::string bundle = folder + "/" + title + ".service";
  if (const std::optional<std::string> problem = UnstartablePath(bundle, script_path)) {
    PrintError("create: " + *problem);
    return kExitUsage;
  }
  fs::create_directories(folder, error);
  if (error) {
    PrintError("create: cannot make " + folder + ": " + error.message());
    return kExitUnreachable;
  }

  // Built aside and moved in whole, so no one ever sees half a bundle.
  std::string staging = folder + "/.vantrel-create-XXXXXX";
  if (mkdtemp(staging.data()) == nullptr) {
    PrintError("create: cannot make a folder in " + folder + ": " + std::strerror(errno));
    return kExitUnreachable;
  }
  // The script's name is the service's port name, which must be its own.
  const std::string script_name = UnusedScriptName(fs::path(script_path).filename());
  if (script_name != fs::path(script_path).filename()) {
    PrintError("note: another service already uses the port name \"" + fs::path(script_path).filename().string() +
               "\"; the script is named \"" + script_name + "\" in the new bundle");
  }
  const plist::Dictionary info = InfoDictionary(*options, title, script_name, ExecutableName(title));
  std::optional<std::string> failure = FillBundle(staging, *options, script_path, info);
  bool exists = false;
  if (!failure && renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, bundle.c_str(), RENAME_NOREPLACE) != 0) {
    exists = errno == EEXIST;
    failure = exists ? bundle + " already exists; remove it first, or give another --title"
                     : "cannot move the bundle to " + bundle + ": " + std::strerror(errno);
  }
  if (failure) {
    fs::remove_all(staging, error);
    PrintError("create: " + *failure);
    return exists ? kExitUsage : kExitUnreachable;
  }

  ChildOptions registration;
  registration.program = StringByAppendingPathComponent(ExecutableFolder(bundle), ExecutableName(title));
  registration.arguments = {kRegisterServiceSwitch};
  registration.output = ChildOutput::kInherited;
  registration.errors = ChildErrors::kCapturedTail;
  const ChildRun registered = RunChild(registration);
  if (registered.failure) {
    PrintError("create: made " + bundle + " but could not register it: cannot start " + registered.failure->Describe());
    return kExitUnreachable;
  }
  // Registration says by its exit status whether it worked; its log says why not.
  const std::optional<ChildExit>& ended = registered.exchanged.exit;
  if (!ended || ended->how != ChildExit::How::kExited || ended->code != 0) {
    PrintError("create: made " + bundle + ", but registering it reported:\n" + registered.exchanged.error_tail);
    return kExitUnreachable;
  }
  std::printf("%s\n", bundle.c_str());
  const std::vector<std::string> service_folders = ServiceFolders();
  if (std::find(service_folders.begin(), service_folders.end(), folder) == service_folders.end()) {
    PrintError("note: " + folder + " is not a service folder; the bus will not start this service from there");
  }
  return kExitOk;
}

}  // namespace vantrel::tool
