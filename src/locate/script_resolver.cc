#include "locate/script_resolver.h"

#include <cstdint>

#include "base/strings.h"
#include "platform/bundle_layout.h"
#include "platform/alias.h"
#include "platform/file_manager.h"
#include "platform/log.h"

namespace vantrel {
namespace {

enum class CopyState { kFile, kDirectory, kMissing };
enum class Answer { kRecordedCopy, kAliasCopy, kSizeComparison, kMissingScriptAlert };

// One of the two candidates outside the bundle. A copy without a path (no
// recorded path, or an alias that resolves to nothing) is missing and has no URL.
struct Copy {
  std::optional<std::string> path;

  CopyState State() const {
    bool is_directory = false;
    if (!path || !FileExistsAtPath(*path, &is_directory)) return CopyState::kMissing;
    return is_directory ? CopyState::kDirectory : CopyState::kFile;
  }
  // The entry's own size, a final link not followed; 0 where nothing is.
  std::uint64_t Size() const { return path ? FileSizeOfEntry(*path).value_or(0) : 0; }
  FileURL URL() const { return FileURL::fileURLWithPath(*path); }
};

// A directory counts as no script only where the other copy is a file.
Answer ByState(CopyState recorded, CopyState alias) {
  if (recorded == CopyState::kMissing && alias == CopyState::kMissing) return Answer::kMissingScriptAlert;
  if (recorded == CopyState::kFile && alias != CopyState::kFile) return Answer::kRecordedCopy;
  if (alias == CopyState::kFile && recorded != CopyState::kFile) return Answer::kAliasCopy;
  return Answer::kSizeComparison;
}

}  // namespace

std::optional<FileURL> ScriptResolver::URLToCorrectScript(const std::string& script_name, RequestContext* request) {
  RequestLog* request_log = request ? request->log() : nullptr;
  // Only the exact string "ref" switches the alias reference on.
  const plist::Dictionary& info = bundle_.infoDictionary();
  if (StringForKey(info, kReferenceTypeKey) != kAliasReferenceType) return ResourceCopy(script_name, request_log);
  const std::optional<std::string> title = FirstServiceTitle(info);
  // Read from disk at every call: a choice recorded a moment ago counts.
  const auto alias = LoadAlias(AliasReferencePath(bundle_.bundlePath()));
  if (!alias) return ResourceCopy(script_name, request_log);
  // The recorded path exactly as stored, from the list as last read.
  Copy recorded;
  recorded.path = StringForKey(info, kOriginalScriptPathKey);
  Copy aliased;
  if (const auto target = ResolveAlias(*alias)) {
    aliased.path = StringByStandardizingPath(StringByResolvingSymlinksInPath(*target));
  }
  // Equal strings need no look at the file system.
  if (recorded.path && aliased.path && *recorded.path == *aliased.path) return recorded.URL();
  switch (ByState(recorded.State(), aliased.State())) {
    case Answer::kRecordedCopy:
      return recorded.URL();
    case Answer::kAliasCopy:
      return aliased.URL();
    case Answer::kMissingScriptAlert: {
      const AlertContent content = {
          .title = title.value_or(""),
          // Without a title the message reads as the formatter writes a nil.
          .message_text = StringWithFormat(
              bundle_.localizedString("The script on which the service %@ is based on no longer exists."),
              {title.value_or("(null)")}),
          // The English text names no title; a translation may, to say how
          // to give the service its script again.
          .informative_text = StringWithFormat(
              bundle_.localizedString("Please recreate this service from the original script."),
              {title.value_or("(null)")}),
          .default_button = bundle_.localizedString("OK"),
      };
      alert_.runModal(content, request ? request->ChildStop() : StopConditions{});
      return std::nullopt;
    }
    case Answer::kSizeComparison:
      break;
  }
  // An empty copy loses to a non-empty one; otherwise the user decides.
  const bool recorded_empty = recorded.Size() == 0;
  const bool alias_empty = aliased.Size() == 0;
  if (!recorded_empty && alias_empty) return recorded.URL();
  if (recorded_empty && !alias_empty) return aliased.URL();
  // Both empty, where one copy has no path (a zero-size directory facing it):
  // there is nothing to choose between, so the copy that can be named wins.
  if (!recorded.path) return aliased.URL();
  if (!aliased.path) return recorded.URL();
  return prompt_.askUserToPickScriptOne(recorded.URL(), aliased.URL(), request);
}

std::optional<FileURL> ScriptResolver::ResourceCopy(const std::string& script_name, RequestLog* request_log) const {
  // Bundles travel, so their Info.plist and their links are outside input.
  if (const std::optional<std::string> why = ResourceScriptLeavesBundle(bundle_.bundlePath(), script_name)) {
    NSLog(StringWithFormat("Refusing to run the script %@: %@", {script_name, *why}), request_log);
    return std::nullopt;
  }
  return ResourceScriptURL(script_name);
}

FileURL ScriptResolver::ResourceScriptURL(const std::string& script_name) const {
  const std::string joined = StringByAppendingPathComponent(bundle_.resourcePath(), script_name);
  // A resource copy that is a link names the file it points to, wherever that
  // lies; then "..", "." and empty components are folded away.
  const std::string resolved = StringByStandardizingPath(StringByResolvingSymlinksInPath(joined));
  return FileURL::fileURLWithPath(resolved);
}

}  // namespace vantrel
