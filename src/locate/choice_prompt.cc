// askUserToPickScriptOne:orTwo: the user picks Script A or Script B, and the
// choice is recorded in the bundle for later resolutions.
#include "host/service_skeleton_magic.h"
#include "platform/alias.h"
#include "platform/file_manager.h"
#include "platform/log.h"
#include "base/strings.h"
#include "platform/property_list_file.h"

namespace vantrel {
namespace {

constexpr CFTimeInterval kPromptTimeout = 600.0;
constexpr CFOptionFlags kResponseCodeMask = 0x3;

}  // namespace

std::optional<FileURL> ServiceSkeletonMagic::askUserToPickScriptOne(const FileURL& one, const FileURL& two) {
  // 1.
  selectedScript.reset();
  // 2.
  const std::string name_one = DisplayNameAtPath(one.path());
  const std::string name_two = DisplayNameAtPath(two.path());
  // 3.
  NSLog("0");
  // 4-5. Without a title the header reads as the formatter writes a nil.
  const std::string title = serviceTitle().value_or("(null)");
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
  // 6. Script A's radio button starts selected.
  const CFOptionFlags flags =
      kCFUserNotificationStopAlertLevel | kCFUserNotificationUseRadioButtonsFlag | CFUserNotificationCheckBoxChecked(0);
  std::unique_ptr<UserNotification> notification = notifications_.create(kPromptTimeout, flags, dictionary);
  // 7.
  std::optional<CFOptionFlags> response;
  if (notification) response = notification->receiveResponse(kPromptTimeout);
  // 8.
  notification.reset();
  // 9. No notification, no answer, or any button but "Pick Script".
  if (!response || (*response & kResponseCodeMask) != kCFUserNotificationDefaultResponse) {
    NSLog("cancel");
    return std::nullopt;
  }
  // 10.
  const FileURL& chosen = (*response & CFUserNotificationCheckBoxChecked(0)) != 0 ? one : two;
  // 11. Nothing is saved when no alias can be made (the file vanished).
  const std::string contents = StringByAppendingPathComponent(bundle_.bundlePath(), "Contents");
  const std::string resources = StringByAppendingPathComponent(contents, "Resources");
  if (const auto alias = MakeAlias(chosen)) SaveAlias(*alias, StringByAppendingPathComponent(resources, "Alias Reference"));
  // 12. The file as it is now, not the list loaded at start: every other key
  // keeps what is on disk. A file that is no dictionary is left alone.
  const std::string info_path = StringByAppendingPathComponent(contents, "Info.plist");
  if (auto info = plist::ReadFile(info_path); info && info->dictionary() != nullptr) {
    plist::Dictionary updated = *info->dictionary();
    updated.insert_or_assign("ServiceSkeletonOriginalScriptPath", chosen.path());
    plist::WriteXmlFileAtomically(info_path, updated);
  }
  // 13.
  return chosen;
}

}  // namespace vantrel
