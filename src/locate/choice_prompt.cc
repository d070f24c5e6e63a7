#include "locate/choice_prompt.h"

#include "base/strings.h"
#include "platform/bundle_layout.h"
#include "platform/bundle_writer.h"
#include "platform/file_manager.h"
#include "platform/log.h"

namespace vantrel {
namespace {

constexpr CFTimeInterval kPromptTimeout = 600.0;
constexpr CFOptionFlags kResponseCodeMask = 0x3;

}  // namespace

std::optional<FileURL> ChoicePrompt::askUserToPickScriptOne(const FileURL& one, const FileURL& two,
                                                           RequestContext* request) {
  RequestLog* request_log = request ? request->log() : nullptr;
  selected_script_.reset();
  const std::string name_one = DisplayNameAtPath(one.path());
  const std::string name_two = DisplayNameAtPath(two.path());
  // This exact log line marks that the prompt is about to show.
  NSLog("0", request_log);
  // Without a title the header reads as the formatter writes a nil. The
  // texts below are localization keys and stay exactly as they are.
  const std::string title = FirstServiceTitle(bundle_.infoDictionary()).value_or("(null)");
  const plist::Dictionary dictionary = {
      {kCFUserNotificationAlertHeaderKey,
       StringWithFormat(bundle_.localizedString(
                            "The service \"%@\" can't determine which script to use. Please select one."),
                        {title})},
      {kCFUserNotificationAlertMessageKey,
       StringWithFormat(bundle_.localizedString(
                            "Since you've moved or duplicated the script since creating the service, the service "
                            "cannot be sure which script to use.\n\nScript A is located at:\n%@\nScript B is "
                            "located at:\n%@"),
                        {one.path(), two.path()})},
      {kCFUserNotificationCheckBoxTitlesKey, plist::Array{name_one, name_two}},
      {kCFUserNotificationDefaultButtonTitleKey, bundle_.localizedString("Pick Script")},
      {kCFUserNotificationAlternateButtonTitleKey, bundle_.localizedString("Cancel")},
  };
  // Script A's radio button starts selected.
  const CFOptionFlags flags =
      kCFUserNotificationStopAlertLevel | kCFUserNotificationUseRadioButtonsFlag | CFUserNotificationCheckBoxChecked(0);
  std::unique_ptr<UserNotification> notification = notifications_.Create(kPromptTimeout, flags, dictionary);
  std::optional<CFOptionFlags> response;
  if (notification) {
    response = notification->ReceiveResponse(kPromptTimeout, request ? request->ChildStop() : StopConditions{});
  }
  notification.reset();
  // No notification, no answer, or any button but "Pick Script"; the log line
  // "cancel" is exact.
  if (!response || (*response & kResponseCodeMask) != kCFUserNotificationDefaultResponse) {
    NSLog("cancel", request_log);
    return std::nullopt;
  }
  const FileURL& chosen = (*response & CFUserNotificationCheckBoxChecked(0)) != 0 ? one : two;
  // The alias to the chosen copy (none where it vanished meanwhile) and its
  // path in the file as it is now, not the list loaded at start: every other
  // key keeps what is on disk, and a file that is no dictionary is left alone.
  BundleChange change;
  change.info_base = InfoPlistBase::kOnDiskIfReadable;
  RecordScriptOrigin(&change, ScriptOrigin::kReferenced, chosen.path());
  // The choice still holds for this run; only a later one asks again.
  if (const Status written = WriteBundleChange(bundle_.bundlePath(), change); !written) {
    NSLog("Could not remember the chosen script: " + written.error().Describe(), request_log);
  }
  return chosen;
}

}  // namespace vantrel
