// The commands of Standard Additions that scripts use on Linux: dialogs,
// notifications, the clipboard, files, delays, rounding and character codes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "applescript/run_options.h"
#include "applescript/script_error.h"
#include "applescript/value.h"
#include "platform/unique_fd.h"

namespace vantrel::applescript {

inline constexpr int kErrorUserCanceled = -128;
ScriptError UserCanceled();
// The error a command raises when the run options keep the script to itself.
ScriptError NotAllowed(std::string_view command);

// A command's parameters by label; "" is the direct parameter.
class CommandArguments {
 public:
  CommandArguments(const std::vector<std::string>& labels, std::vector<Value> values);

  const Value* Find(std::string_view label) const;
  // The parameter as text, or `fallback` when it was not given.
  Result<std::string> TextOr(std::string_view label, std::string fallback) const;
  Result<bool> FlagOr(std::string_view label, bool fallback) const;
  // A list of texts; a single value counts as a list of one.
  Result<std::vector<std::string>> TextsOr(std::string_view label, std::vector<std::string> fallback) const;

 private:
  std::vector<std::pair<std::string, Value>> entries_;
};

// One per script: it keeps the files the script opened for access until it
// closes them or the script goes away.
class StandardAdditions {
 public:
  explicit StandardAdditions(const RunOptions& options) : options_(options) {}

  // Runs the command `name` (as the parser names it: "display dialog").
  // Errors as AppleScript raises them; -128 when the user cancels.
  Result<Value> Run(const std::string& name, const CommandArguments& arguments);

  // Whether the run options ask the script to stop.
  bool ShouldStop() const { return options_.should_stop && options_.should_stop(); }
  // Whether the run options let the script act outside itself.
  bool MayReachOutside() const { return options_.reach == Reach::kDesktop; }

 private:
  StandardDialogs& Dialogs();
  Result<Value> DisplayDialog(const CommandArguments& arguments);
  Result<Value> DisplayAlert(const CommandArguments& arguments);
  Result<Value> ChooseFromList(const CommandArguments& arguments);
  Result<Value> DisplayNotification(const CommandArguments& arguments);
  Result<Value> Delay(const CommandArguments& arguments);

  // Files (additions_files.cc).
  Result<Value> OpenForAccess(const CommandArguments& arguments);
  Result<Value> CloseAccess(const CommandArguments& arguments);
  Result<Value> Read(const CommandArguments& arguments);
  Result<Value> Write(const CommandArguments& arguments);
  Result<Value> GetEof(const CommandArguments& arguments);
  Result<Value> SetEof(const CommandArguments& arguments);
  // The descriptor a file parameter names: a reference number from open for
  // access, or a file (opened for this one command into `scratch`).
  Result<int> FileDescriptor(const Value& file, int flags, UniqueFd* scratch);

  const RunOptions& options_;
  std::unique_ptr<StandardDialogs> own_dialogs_;
  std::map<Integer, UniqueFd> open_files_;
  Integer next_reference_ = 1000;
};

// The path a value names as a file: a file value's, POSIX text as it is,
// an HFS path ("Macintosh HD:Users:me:a.txt") turned into a POSIX one.
Result<std::string> FilePath(const Value& value);

}  // namespace vantrel::applescript
