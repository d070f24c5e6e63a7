// What `vantrel create` makes sure of before it makes a bundle: a script that
// can run, a port name no other service uses, and texts a person can read.
#pragma once

#include <optional>
#include <string>

namespace vantrel::tool {

enum class ScriptVerdict {
  kFine,
  kWarn,
  kNoInterpreter,  // the "#!" line names a program that is not there
  kRefuse,
};

struct ScriptCheck {
  ScriptVerdict verdict = ScriptVerdict::kFine;
  std::string message;  // with every verdict but kFine
};

// An AppleScript (by its name, as the service decides) must compile, and
// is warned about for each statement that can only fail on Linux; any
// other script should be a program or start with "#!", and the interpreter
// that line names (or the program it has /usr/bin/env find) must be there.
ScriptCheck CheckScript(const std::string& path);

// Why no new service may take the title `title`: an installed service has
// it already, or one that differs only in case (which `vantrel perform`
// could then no longer tell apart). nullopt when the title is free.
std::optional<std::string> TitleTaken(const std::string& title);

// `file_name`, or the first of "<stem> 2<ext>", "<stem> 3<ext>", ... that no
// installed bundle uses as a port name, whether one of its entries declares
// it (NSPortName) or the bundle registers it (ServiceSkeletonPortName): the
// bus starts only one bundle for a port.
std::string UnusedScriptName(const std::string& file_name);

// Why a bundle at `bundle` made from the script at `script` could not be
// started or written: a path that is not UTF-8, which an activation file or
// an Info.plist cannot carry (the bus silently ignores such a file). nullopt
// when both are fine.
std::optional<std::string> UnstartablePath(const std::string& bundle, const std::string& script);

// en.lproj/Localizable.strings for a new bundle: every text the service may
// show, by its key, in plain English.
std::string EnglishLocalizableStrings();

}  // namespace vantrel::tool
