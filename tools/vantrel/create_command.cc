#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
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

constexpr OperandSpec kScriptOperand[] = {
    {.name = "SCRIPT", .kind = ValueKind::kFile, .missing = "which script? Give the SCRIPT to make a service of"},
};

constexpr OptionSpec kCreateOptions[] = {
    {.name = "--title", .value = "T", .help = "the service's title (default: SCRIPT's name without extension)"},
    {.name = "--reference",
     .help = "also keep a reference to SCRIPT where it lies, so that the service runs that file, and follows it "
             "when it moves"},
    {.name = "--no-input", .help = "the service takes no text"},
    {.name = "--no-output", .help = "the service returns no text"},
    {.name = "--into",
     .value = "DIR",
     .help = "make the bundle in DIR instead; the bus starts services only from the service folders "
             "('vantrel list --help' names them)",
     .kind = ValueKind::kFolder},
    {.name = "--force", .help = "make the service even when the interpreter that the script's #! line names is missing"},
};

struct CreateOptions {
  std::string script;
  std::optional<std::string> title;
  bool reference = false;
  bool takes_input = true;
  bool gives_output = true;
  std::optional<std::string> into;
  bool force = false;
};

CreateOptions OptionsFrom(const Arguments& arguments) {
  return CreateOptions{
      .script = arguments.operands().front(),
      .title = arguments.Value("--title"),
      .reference = arguments.Has("--reference"),
      .takes_input = !arguments.Has("--no-input"),
      .gives_output = !arguments.Has("--no-output"),
      .into = arguments.Value("--into"),
      .force = arguments.Has("--force"),
  };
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

// Makes `folder` and the folders above it that are missing.
Status MakeFolders(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return SystemError{"mkdir", folder, error.value()};
  return {};
}

// Fills the new bundle folder `bundle` with the service's executable, its
// texts, and `change` (the script, its origin and Info.plist).
Status FillBundle(const std::string& bundle, const BundleChange& change) {
  if (Status made = MakeFolders(ExecutableFolder(bundle)); !made) return made;
  if (Status made = MakeFolders(LocalizationFolder(bundle, "en")); !made) return made;
  const std::string executable =
      StringByAppendingPathComponent(ExecutableFolder(bundle), *StringForKey(change.info_keys, kCFBundleExecutableKey));
  // A copy, not a link: the service finds its bundle from its own executable's path.
  std::error_code error;
  if (!fs::copy_file(ServiceExecutableBesideUs(), executable, error)) {
    return SystemError{"copy", ServiceExecutableBesideUs(), error ? error.value() : EEXIST};
  }
  if (Status written = WriteFileAtomically(LocalizableStringsPath(bundle, "en"), EnglishLocalizableStrings());
      !written) {
    return written;
  }
  return WriteBundleChange(bundle, change);
}

int RunCreate(const Arguments& arguments) {
  const CreateOptions options = OptionsFrom(arguments);

  std::error_code error;
  const std::string script_path = fs::absolute(options.script, error).lexically_normal();
  // The title first: a name that is taken stops everything else.
  const std::string title = options.title.value_or(fs::path(script_path).stem());
  if (title.empty() || title.find('/') != std::string::npos || title == "." || title == "..") {
    PrintError("create: \"" + title + "\" cannot name a bundle; give another --title");
    return kExitUsage;
  }
  const std::string folder = options.into.value_or(ServiceFolders().front());
  const std::string bundle = folder + "/" + title + ".service";
  std::optional<std::string> taken = TitleTaken(title);
  if (!taken && fs::exists(bundle, error)) taken = bundle + " already exists; remove it first, or give another --title";
  if (taken) {
    PrintError("create: " + *taken);
    return kExitUsage;
  }

  if (!fs::is_regular_file(script_path, error)) {
    PrintError("create: " + options.script + ": " + (error ? error.message() : "not a file"));
    return kExitUsage;
  }
  const ScriptCheck check = CheckScript(script_path);
  if (check.verdict == ScriptVerdict::kRefuse || (check.verdict == ScriptVerdict::kNoInterpreter && !options.force)) {
    const bool forcible = check.verdict == ScriptVerdict::kNoInterpreter;
    PrintError("create: " + check.message + (forcible ? "; the service could not start it (--force makes it anyway)" : ""));
    return kExitUsage;
  }
  if (check.verdict != ScriptVerdict::kFine) PrintError("warning: " + check.message);
  if (const std::optional<std::string> problem = UnstartablePath(bundle, script_path)) {
    PrintError("create: " + *problem);
    return kExitUsage;
  }
  if (const Status made = MakeFolders(folder); !made) {
    PrintError("create: cannot make " + folder + ": " + made.error().Describe());
    return kExitUnreachable;
  }

  // The script's name is the service's port name, which must be its own.
  const std::string script_name = UnusedScriptName(fs::path(script_path).filename());
  if (script_name != fs::path(script_path).filename()) {
    PrintError("note: another service already uses the port name \"" + fs::path(script_path).filename().string() +
               "\"; the script is named \"" + script_name + "\" in the new bundle");
  }
  BundleChange change;
  change.script = BundleChange::ScriptCopy{script_path, script_name};
  change.info_keys = InfoDictionary(options, title, script_name, ExecutableName(title));
  change.info_base = InfoPlistBase::kNew;
  const ScriptOrigin origin = options.reference ? ScriptOrigin::kReferenced : ScriptOrigin::kCopied;
  RecordScriptOrigin(&change, origin, script_path);
  if (origin == ScriptOrigin::kReferenced && !change.alias) {
    PrintError("create: cannot make a reference to " + script_path);
    return kExitUnreachable;
  }

  // Built aside and moved in whole, so no one ever sees half a bundle.
  std::string staging = folder + "/.vantrel-create-XXXXXX";
  if (mkdtemp(staging.data()) == nullptr) {
    PrintError("create: cannot make the bundle: " + SystemError::FromErrno("mkdtemp", staging).Describe());
    return kExitUnreachable;
  }
  Status filled = FillBundle(staging, change);
  if (filled && renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, bundle.c_str(), RENAME_NOREPLACE) != 0) {
    filled = SystemError::FromErrno("rename", bundle);
  }
  if (!filled) {
    fs::remove_all(staging, error);
    const SystemError& failure = filled.error();
    const bool exists = failure.call == "rename" && failure.path == bundle && failure.error == EEXIST;
    PrintError("create: " + (exists ? bundle + " already exists; remove it first, or give another --title"
                                    : "cannot make the bundle: " + failure.Describe()));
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

}  // namespace

const CommandSpec kCreateCommand{
    .name = "create",
    .summary = "make a service from SCRIPT",
    .operands = kScriptOperand,
    .options = kCreateOptions,
    .description =
        "Makes the service bundle T.service from SCRIPT (an executable, or an\n"
        "AppleScript ending in .applescript or .scpt) in your service folder, and\n"
        "registers it so that 'vantrel perform T' starts it. What the bundle holds\n"
        "is told in vantrel-service(5).\n",
    .epilogue = {},
    .run = RunCreate,
};

}  // namespace vantrel::tool
