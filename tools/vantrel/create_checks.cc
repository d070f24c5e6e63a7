#include "create_checks.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "bus/service_folders.h"
#include "platform/bundle_layout.h"
#include "platform/bundle_writer.h"
#include "platform/child_process.h"
#include "platform/whole_file.h"

namespace vantrel::tool {
namespace {

namespace fs = std::filesystem;

std::string EscapeStringsText(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += c;
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The helper that compiles AppleScript, installed in ../lib/vantrel/ beside
// our own folder, or beside us in the build tree.
std::string ScriptCheckHelper() {
  std::error_code error;
  const fs::path bin = fs::read_symlink("/proc/self/exe", error).parent_path();
  const fs::path installed = bin.parent_path() / "lib/vantrel/vantrel-script-check";
  return (fs::exists(installed, error) ? installed : bin / "vantrel-script-check").string();
}

// nullopt when the AppleScript at `path` compiles; else what is wrong.
std::optional<std::string> AppleScriptProblem(const std::string& path) {
  ChildOptions options;
  options.program = ScriptCheckHelper();
  options.arguments = {path};
  const ChildRun run = RunChild(options);
  if (run.failure) return "cannot start " + options.program + " to compile it";
  const ChildExit& exit = *run.exchanged.exit;
  if (exit.how == ChildExit::How::kExited && exit.code == 0) return std::nullopt;
  if (exit.how == ChildExit::How::kExited && exit.code == 1) return run.exchanged.output;
  return std::string("unreadable source text");
}

}  // namespace

ScriptCheck CheckScript(const std::string& path) {
  const std::string lowered = LowercaseString(fs::path(path).filename().string());
  const auto bytes = ReadWholeFile(path, kLargestScriptFile);
  if (!bytes) return {ScriptVerdict::kRefuse, path + ": cannot be read"};
  if (HasSuffix(lowered, ".applescript") || HasSuffix(lowered, ".scpt")) {
    if (bytes->starts_with("FasdUAS")) {
      return {ScriptVerdict::kRefuse, path + ": a compiled AppleScript cannot run here; use its source text"};
    }
    if (const std::optional<std::string> problem = AppleScriptProblem(path)) {
      return {ScriptVerdict::kRefuse, path + ": the AppleScript does not compile: " + *problem};
    }
    return {};
  }
  if (bytes->starts_with("#!") || access(path.c_str(), X_OK) == 0) return {};
  return {ScriptVerdict::kWarn, path +
                                    " is not a program and has no \"#!\" line naming its interpreter; the service "
                                    "will fail to start it (add e.g. \"#!/bin/sh\" as its first line)"};
}

std::string UnusedScriptName(const std::string& file_name) {
  std::set<std::string> used;
  for (const InstalledService& service : InstalledServices()) {
    if (const std::optional<std::string> registered = StringForKey(service.info, kPortNameKey)) used.insert(*registered);
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      if (const std::optional<std::string> port_name = ServiceEntryPortName(*entry)) used.insert(*port_name);
    }
  }
  if (!used.contains(file_name)) return file_name;
  const fs::path path(file_name);
  // A leading dot is part of the stem, as a file manager sees it.
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  for (int n = 2;; ++n) {
    const std::string candidate = stem + " " + std::to_string(n) + extension;
    if (!used.contains(candidate)) return candidate;
  }
}

std::optional<std::string> UnstartablePath(const std::string& bundle, const std::string& script) {
  // The daemon drops an activation file that is not UTF-8 without a word.
  if (!IsValidUtf8(bundle)) {
    return "the bundle's path " + BackslashEscaped(bundle) +
           " is not UTF-8, and the bus cannot start a service from there; give a --title (and --into folder) in UTF-8";
  }
  if (!IsValidUtf8(script)) {
    return "the script's path " + BackslashEscaped(script) +
           " is not UTF-8, which Info.plist cannot hold; rename it or its folder";
  }
  return std::nullopt;
}

std::string EnglishLocalizableStrings() {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Error: couldn't diddle with text.", "The service could not work with this text."},
      {"The script on which the service %@ is based on no longer exists.",
       "The script of the service %@ no longer exists."},
      {"Please recreate this service from the original script.",
       "Give it its script again with: vantrel update \"%@\" --script FILE"},
      {"OK", "OK"},
      {"The service \"%@\" can't determine which script to use. Please select one.",
       "The service \"%@\" found two copies of its script. Which one should it run?"},
      {"Since you've moved or duplicated the script since creating the service, the service cannot be sure which "
       "script to use.\n\nScript A is located at:\n%@\nScript B is located at:\n%@",
       "The script was moved or copied after the service was made.\n\nScript A is in:\n%@\nScript B is in:\n%@"},
      {"Pick Script", "Use This Script"},
      {"Cancel", "Cancel"},
  };
  std::string table = "/* The texts the service shows, by the keys it looks them up with. */\n";
  for (const auto& [key, text] : texts) table += "\"" + EscapeStringsText(key) + "\" = \"" + EscapeStringsText(text) + "\";\n";
  return table;
}

}  // namespace vantrel::tool
