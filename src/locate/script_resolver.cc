// URLToCorrectScript: which file is the service's script.
#include <cstdint>

#include "host/service_skeleton_magic.h"
#include "platform/alias.h"
#include "platform/file_manager.h"
#include "base/strings.h"

namespace vantrel {
namespace {

enum class CopyState { kFile, kDirectory, kMissing };
enum class Answer { kRecordedCopy, kAliasCopy, kSizeComparison, kMissingScriptAlert };

// One of the two candidates outside the bundle. A copy without a path (no
// recorded path, or an alias that resolves to nothing) is missing and has no URL.
struct Copy {
  std::optional<std::string> path;

  CopyState state() const {
    bool is_directory = false;
    if (!path || !FileExistsAtPath(*path, &is_directory)) return CopyState::kMissing;
    return is_directory ? CopyState::kDirectory : CopyState::kFile;
  }
  // The entry's own size, a final link not followed; 0 where nothing is.
  std::uint64_t size() const { return path ? FileSizeOfEntry(*path).value_or(0) : 0; }
  FileURL url() const { return FileURL::fileURLWithPath(*path); }
};

// A directory counts as no script only where the other copy is a file.
Answer ByState(CopyState recorded, CopyState alias) {
  if (recorded == CopyState::kMissing && alias == CopyState::kMissing) return Answer::kMissingScriptAlert;
  if (recorded == CopyState::kFile && alias != CopyState::kFile) return Answer::kRecordedCopy;
  if (alias == CopyState::kFile && recorded != CopyState::kFile) return Answer::kAliasCopy;
  return Answer::kSizeComparison;
}

}  // namespace

std::optional<FileURL> ServiceSkeletonMagic::URLToCorrectScript(const std::string& script_name) {
  // 1. The copy inside the bundle is the default answer.
  const FileURL default_url = resourceScriptURL(script_name);
  // 2. Only the exact string "ref" switches the alias reference on.
  const plist::Dictionary& info = bundle_.infoDictionary();
  const plist::Value* reference_type = plist::ObjectForKey(info, "ServiceSkeletonReferenceType");
  if (reference_type == nullptr || reference_type->string() == nullptr || *reference_type->string() != "ref") {
    return default_url;
  }
  // 3.
  const std::optional<std::string> title = serviceTitle();
  // 4. Read from disk at every call: a choice recorded a moment ago counts.
  const auto alias = LoadAlias(StringByAppendingPathComponent(bundle_.resourcePath(), "Alias Reference"));
  if (!alias) return default_url;
  // 5. The recorded path exactly as stored, from the list loaded at start.
  Copy recorded;
  const plist::Value* recorded_path = plist::ObjectForKey(info, "ServiceSkeletonOriginalScriptPath");
  if (recorded_path != nullptr && recorded_path->string() != nullptr) recorded.path = *recorded_path->string();
  // 6.
  Copy aliased;
  if (const auto target = ResolveAlias(*alias)) {
    aliased.path = StringByStandardizingPath(StringByResolvingSymlinksInPath(*target));
  }
  // 7. Equal strings need no look at the file system.
  if (recorded.path && aliased.path && *recorded.path == *aliased.path) return recorded.url();
  // 8-9.
  switch (ByState(recorded.state(), aliased.state())) {
    case Answer::kRecordedCopy:
      return recorded.url();
    case Answer::kAliasCopy:
      return aliased.url();
    case Answer::kMissingScriptAlert:
      alert_.runModal({
          .title = title.value_or(""),
          // Without a title the message reads as the formatter writes a nil.
          .message_text = StringWithFormat(
              bundle_.localizedString("The script on which the service %@ is based on no longer exists."),
              {title.value_or("(null)")}),
          .informative_text = bundle_.localizedString("Please recreate this service from the original script."),
          .default_button = bundle_.localizedString("OK"),
      });
      return std::nullopt;
    case Answer::kSizeComparison:
      break;
  }
  // An empty copy loses to a non-empty one; otherwise the user decides.
  const bool recorded_empty = recorded.size() == 0;
  const bool alias_empty = aliased.size() == 0;
  if (!recorded_empty && alias_empty) return recorded.url();
  if (recorded_empty && !alias_empty) return aliased.url();
  // Both empty, where one copy has no path (a zero-size directory facing it):
  // there is nothing to choose between, so the copy that can be named wins.
  if (!recorded.path) return aliased.url();
  if (!aliased.path) return recorded.url();
  return askUserToPickScriptOne(recorded.url(), aliased.url());
}

}  // namespace vantrel
