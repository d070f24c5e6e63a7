// The dialogs a script asks for (display dialog, display alert, choose from
// list) and desktop notifications: what the user sees and answers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace vantrel {

enum class DialogIcon { kNone, kNote, kCaution, kStop };
enum class AnswerEcho { kShown, kHidden };

struct DialogRequest {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // left to right; never empty
  std::string default_button;        // one of buttons, or empty
  std::string cancel_button;         // one of buttons, or empty
  std::optional<std::string> default_answer;  // a text field holding it
  AnswerEcho echo = AnswerEcho::kShown;
  DialogIcon icon = DialogIcon::kNone;
  std::optional<double> giving_up_after;  // seconds
};

struct DialogReply {
  enum class Outcome {
    kButton,       // `button` was pressed; `text` holds the answer field
    kDismissed,    // closed without a button (Escape, the window's close box)
    kGaveUp,       // the giving-up time passed
    kUnavailable,  // no dialog can be shown here (logged)
    kStopped,      // the request's deadline or cancel closed it
  };
  Outcome outcome = Outcome::kUnavailable;
  std::string button;
  std::string text;
};

enum class ListSelection { kSingle, kMultiple };
enum class EmptySelection { kRefused, kAllowed };

struct ListRequest {
  std::string title;
  std::string prompt;
  std::vector<std::string> items;
  std::vector<std::string> default_items;
  std::string ok_button;
  std::string cancel_button;
  ListSelection selection = ListSelection::kSingle;
  EmptySelection empty = EmptySelection::kRefused;
};

struct ListReply {
  enum class Outcome { kChosen, kCanceled, kUnavailable, kStopped };
  Outcome outcome = Outcome::kUnavailable;
  std::vector<std::string> chosen;  // in the list's order
};

struct NotificationRequest {
  std::string title;
  std::string subtitle;
  std::string text;
};

// Each call blocks until the user has answered (notifications only until the
// desktop took them) and may be made from any one thread at a time. `stop`,
// the request's deadline and cancel, closes a dialog still open: kStopped.
class StandardDialogs {
 public:
  virtual ~StandardDialogs() = default;
  // kUnavailable, after one log line saying why, when nothing can be shown.
  virtual DialogReply ShowDialog(const DialogRequest& request, const StopConditions& stop) = 0;
  virtual ListReply ChooseFromList(const ListRequest& request, const StopConditions& stop) = 0;
  // False, after one log line, when no notification service took it.
  virtual bool Notify(const NotificationRequest& request) = 0;
};

// The desktop's: zenity windows and org.freedesktop.Notifications on the
// session bus.
std::unique_ptr<StandardDialogs> NewDesktopDialogs();

}  // namespace vantrel
