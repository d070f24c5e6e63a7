// A notification the platform shows on the process's behalf, created at once
// and answered later (CFUserNotification).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "formats/property_list.h"
#include "platform/child_process.h"

namespace vantrel {

using CFOptionFlags = std::uint64_t;
using CFTimeInterval = double;

// Dictionary keys (their values are those of the CoreFoundation constants).
inline constexpr char kCFUserNotificationAlertHeaderKey[] = "AlertHeader";
inline constexpr char kCFUserNotificationAlertMessageKey[] = "AlertMessage";
inline constexpr char kCFUserNotificationCheckBoxTitlesKey[] = "CheckBoxTitles";
inline constexpr char kCFUserNotificationDefaultButtonTitleKey[] = "DefaultButtonTitle";
inline constexpr char kCFUserNotificationAlternateButtonTitleKey[] = "AlternateButtonTitle";

inline constexpr CFOptionFlags kCFUserNotificationStopAlertLevel = 0;
inline constexpr CFOptionFlags kCFUserNotificationUseRadioButtonsFlag = 1u << 6;
inline constexpr CFOptionFlags CFUserNotificationCheckBoxChecked(int index) { return 1u << (8 + index); }

inline constexpr CFOptionFlags kCFUserNotificationDefaultResponse = 0;
inline constexpr CFOptionFlags kCFUserNotificationAlternateResponse = 1;
inline constexpr CFOptionFlags kCFUserNotificationOtherResponse = 2;
inline constexpr CFOptionFlags kCFUserNotificationCancelResponse = 3;

class UserNotification {
 public:
  // Dismisses the notification if it is still shown (CFRelease).
  virtual ~UserNotification() = default;
  // Waits up to `timeout` for the answer; the response word (response code in
  // bits 0-1, checked boxes from bit 8), or nullopt when no answer came. When
  // `stop` says the request it serves must end first, the window closes.
  virtual std::optional<CFOptionFlags> ReceiveResponse(CFTimeInterval timeout, const StopConditions& stop) = 0;
};

class UserNotificationCenter {
 public:
  virtual ~UserNotificationCenter() = default;
  // CFUserNotificationCreate: shows the notification and returns at once.
  // nullptr when it cannot be created (it then logs one line saying why).
  virtual std::unique_ptr<UserNotification> Create(CFTimeInterval timeout, CFOptionFlags flags,
                                                   const plist::Dictionary& dictionary) = 0;
};

// The real notifications: zenity --list --radiolist windows.
std::unique_ptr<UserNotificationCenter> NewZenityUserNotificationCenter();

}  // namespace vantrel
