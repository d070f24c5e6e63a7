// A script's dialogs as zenity windows; notifications through the desktop's
// notification service.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/desktop_notifications.h"
#include "platform/log.h"
#include "platform/standard_dialogs.h"
#include "platform/zenity.h"

namespace vantrel {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitTimeout = 5;

std::string IconName(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::kNone: return "";
    case DialogIcon::kNote: return "dialog-information";
    case DialogIcon::kCaution: return "dialog-warning";
    case DialogIcon::kStop: return "dialog-error";
  }
  return "";
}

std::string TrimLineFeed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void AddCommon(std::vector<std::string>* arguments, const std::string& title, std::optional<double> timeout) {
  arguments->push_back("--title=" + title);
  if (timeout) arguments->push_back("--timeout=" + std::to_string(std::max(1L, std::lround(*timeout))));
}

// Without an answer field every button is an extra button: zenity prints the
// label of the one pressed. With one, the default button is OK (zenity prints
// the field), the cancel button is Cancel, the others extra buttons.
std::vector<std::string> DialogArguments(const DialogRequest& request) {
  std::vector<std::string> arguments;
  const std::string icon = IconName(request.icon);
  if (!request.default_answer) {
    arguments = {"--question", "--switch", "--no-markup", "--text=" + request.text};
    if (!icon.empty()) arguments.push_back("--icon-name=" + icon);
    for (const std::string& button : request.buttons) arguments.push_back("--extra-button=" + button);
  } else {
    arguments = {"--entry", "--text=" + request.text, "--entry-text=" + *request.default_answer};
    if (request.echo == AnswerEcho::kHidden) arguments.push_back("--hide-text");
    const std::string ok = request.default_button.empty() ? request.buttons.back() : request.default_button;
    arguments.push_back("--ok-label=" + ok);
    std::string cancel = request.cancel_button;
    for (const std::string& button : request.buttons) {
      if (button == ok) continue;
      if (cancel.empty()) cancel = button;
      if (button != cancel) arguments.push_back("--extra-button=" + button);
    }
    arguments.push_back("--cancel-label=" + (cancel.empty() ? std::string("Cancel") : cancel));
  }
  AddCommon(&arguments, request.title, request.giving_up_after);
  return arguments;
}

class DesktopDialogs : public StandardDialogs {
 public:
  DialogReply ShowDialog(const DialogRequest& request, const StopConditions& stop) override {
    DialogReply reply;
    bool stopped = false;
    const std::optional<zenity::Exit> exit = Run(DialogArguments(request), stop, &stopped);
    if (!exit) {
      if (stopped) reply.outcome = DialogReply::Outcome::kStopped;
      return reply;
    }
    const std::string output = TrimLineFeed(exit->output);
    if (exit->status == kExitTimeout) {
      reply.outcome = DialogReply::Outcome::kGaveUp;
    } else if (exit->status == kExitOk) {
      reply.outcome = DialogReply::Outcome::kButton;
      reply.button = request.default_button.empty() ? request.buttons.back() : request.default_button;
      reply.text = output;
    } else if (!output.empty() && std::find(request.buttons.begin(), request.buttons.end(), output) !=
                                      request.buttons.end()) {
      reply.outcome = DialogReply::Outcome::kButton;
      reply.button = output;
    } else if (request.default_answer && !request.cancel_button.empty()) {
      reply.outcome = DialogReply::Outcome::kButton;
      reply.button = request.cancel_button;
    } else {
      reply.outcome = DialogReply::Outcome::kDismissed;
    }
    return reply;
  }

  ListReply ChooseFromList(const ListRequest& request, const StopConditions& stop) override {
    // Radio buttons or check boxes carry the preselected items; a tab cannot
    // be part of an item here, so it separates the chosen ones.
    const bool multiple = request.selection == ListSelection::kMultiple;
    std::vector<std::string> arguments = {"--list", multiple ? "--checklist" : "--radiolist",
                                          "--text=" + zenity::EscapeMarkup(request.prompt), "--column=",
                                          "--column=Item", "--hide-header", "--separator=\t"};
    arguments.push_back("--ok-label=" + request.ok_button);
    arguments.push_back("--cancel-label=" + request.cancel_button);
    AddCommon(&arguments, request.title, std::nullopt);
    bool preselected = false;
    for (const std::string& item : request.items) {
      const bool chosen = (multiple || !preselected) && std::find(request.default_items.begin(),
                                                                  request.default_items.end(),
                                                                  item) != request.default_items.end();
      preselected = preselected || chosen;
      arguments.push_back(chosen ? "TRUE" : "FALSE");
      arguments.push_back(item);
    }
    ListReply reply;
    bool stopped = false;
    const std::optional<zenity::Exit> exit = Run(arguments, stop, &stopped);
    if (!exit) {
      if (stopped) reply.outcome = ListReply::Outcome::kStopped;
      return reply;
    }
    if (exit->status != kExitOk) {
      reply.outcome = ListReply::Outcome::kCanceled;
      return reply;
    }
    reply.outcome = ListReply::Outcome::kChosen;
    const std::string output = TrimLineFeed(exit->output);
    for (std::size_t start = 0; !output.empty() && start <= output.size();) {
      std::size_t end = output.find('\t', start);
      if (end == std::string::npos) end = output.size();
      reply.chosen.push_back(output.substr(start, end - start));
      start = end + 1;
    }
    return reply;
  }

  bool Notify(const NotificationRequest& request) override {
    std::string body = request.subtitle;
    if (!body.empty() && !request.text.empty()) body += "\n";
    body += request.text;
    DesktopNotification notification;
    notification.summary = request.title;
    notification.body = body;
    notification.icon.clear();  // a script's notification is news, not an error
    std::string error;
    if (ShowDesktopNotification(notification, &error)) return true;
    NSLog("Cannot show a notification: " + error);
    return false;
  }

 private:
  // zenity's exit; nullopt when no window could be shown (logged) or `stop`
  // closed it (*stopped then set).
  static std::optional<zenity::Exit> Run(const std::vector<std::string>& arguments, const StopConditions& stop,
                                         bool* stopped) {
    const std::optional<std::string> program = zenity::FindUsableZenity();
    if (!program) return std::nullopt;
    std::optional<zenity::Window> window = zenity::Window::Open(*program, arguments);
    if (!window) return std::nullopt;
    return window->WaitForExit(-1, stop, stopped);
  }
};

}  // namespace

std::unique_ptr<StandardDialogs> NewDesktopDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace vantrel
