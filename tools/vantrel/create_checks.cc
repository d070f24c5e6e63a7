#include "create_checks.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "bus/service_folders.h"
#include "formats/interpreter_line.h"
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

// Whether the AppleScript at `path` compiles, and what the helper says of
// it: what is wrong, or the lines that can only fail on Linux.
struct AppleScriptReport {
  bool compiles = false;
  std::string text;
};

AppleScriptReport CheckAppleScript(const std::string& path) {
  ChildOptions options;
  options.program = ScriptCheckHelper();
  options.arguments = {path};
  const ChildRun run = RunChild(options);
  if (run.failure) return {false, "cannot start " + options.program + " to compile it"};
  const ChildExit& exit = *run.exchanged.exit;
  if (exit.how == ChildExit::How::kExited && exit.code <= 1) return {exit.code == 0, run.exchanged.output};
  return {false, "unreadable source text"};
}

// Whether the interpreter that `line` names is there, and for /usr/bin/env
// the program it is to find, looked for in our PATH: the bus starts services
// with the session's environment, which is ours.
ScriptCheck CheckInterpreter(const std::string& path, const InterpreterLine& line) {
  if (access(line.program.c_str(), X_OK) != 0) {
    return {ScriptVerdict::kNoInterpreter,
            path + " names the interpreter " + line.program + " on its #! line, and there is no such program"};
  }
  if (fs::path(line.program).filename() != "env") return {};
  // env's options and VARIABLE=value settings come before the program.
  const std::string arguments = line.argument.value_or("");
  size_t start = 0;
  while (start < arguments.size()) {
    const size_t end = std::min(arguments.find_first_of(" \t", start), arguments.size());
    const std::string word = arguments.substr(start, end - start);
    if (!word.empty() && !word.starts_with("-") && word.find('=') == std::string::npos) {
      if (FindOnPath(word)) return {};
      return {ScriptVerdict::kNoInterpreter,
              path + " runs " + word + " through " + line.program + ", and there is no " + word + " in PATH"};
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

std::optional<std::string> TitleTaken(const std::string& title) {
  const std::string lowered = LowercaseString(title);
  std::optional<std::string> differing_in_case;
  for (const ServiceOffer& offer : InstalledServiceOffers()) {
    if (!offer.title) continue;
    if (*offer.title == title) {
      return "a service titled \"" + title + "\" is installed already (" + offer.bundle_path +
             "); remove it first, or give another --title";
    }
    if (!differing_in_case && LowercaseString(*offer.title) == lowered) {
      differing_in_case = "the installed service \"" + *offer.title + "\" (" + offer.bundle_path +
                          ") differs from \"" + title + "\" only in case, which perform could not tell apart; " +
                          "give another --title";
    }
  }
  return differing_in_case;
}

ScriptCheck CheckScript(const std::string& path) {
  const std::string lowered = LowercaseString(fs::path(path).filename().string());
  const auto bytes = ReadWholeFile(path, kLargestScriptFile);
  if (!bytes) return {ScriptVerdict::kRefuse, path + ": cannot be read"};
  if (HasSuffix(lowered, ".applescript") || HasSuffix(lowered, ".scpt")) {
    if (bytes->starts_with("FasdUAS")) {
      return {ScriptVerdict::kRefuse, path + ": a compiled AppleScript cannot run here; use its source text"};
    }
    AppleScriptReport report = CheckAppleScript(path);
    if (!report.compiles) return {ScriptVerdict::kRefuse, path + ": the AppleScript does not compile: " + report.text};
    if (report.text.empty()) return {};
    // One line a statement, each indented under the first.
    while (report.text.ends_with('\n')) report.text.pop_back();
    std::string lines;
    for (const char c : report.text) lines += c == '\n' ? std::string("\n  ") : std::string(1, c);
    return {ScriptVerdict::kWarn, path + ": these statements can only fail on Linux:\n  " + lines};
  }
  if (const std::optional<InterpreterLine> line = ParseInterpreterLine(*bytes)) return CheckInterpreter(path, *line);
  if (access(path.c_str(), X_OK) == 0) return {};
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
