// display dialog, display alert, choose from list, display notification.
#include <algorithm>

#include "applescript/standard_additions.h"

namespace vantrel::applescript {
namespace {

constexpr int kErrorNoUserInteraction = -1713;
constexpr int kErrorParameter = -50;

ScriptError NoDialog() {
  return MakeError(kErrorNoUserInteraction, "No user interaction allowed: no dialog can be shown here.");
}

// A button given by its name or its number from 1.
Result<std::string> ButtonName(const CommandArguments& arguments, std::string_view label,
                               const std::vector<std::string>& buttons, std::string fallback) {
  const Value* value = arguments.Find(label);
  if (value == nullptr) return fallback;
  if (value->IsNumber()) {
    ASSIGN_OR_RETURN(const Integer index, CoerceToInteger(*value));
    if (index >= 1 && static_cast<std::size_t>(index) <= buttons.size()) return buttons[index - 1];
  } else {
    ASSIGN_OR_RETURN(const Text name, CoerceToText(*value, ""));
    for (const std::string& button : buttons) {
      if (FoldCase(button) == FoldCase(name.str())) return button;
    }
  }
  return MakeError(kErrorParameter, "The " + std::string(label) + " " + SourceForm(*value) +
                                        " is not one of the dialog’s buttons.");
}

Result<DialogIcon> IconOf(const CommandArguments& arguments, std::string_view label) {
  const Value* value = arguments.Find(label);
  if (value == nullptr) return DialogIcon::kNone;
  if (value->IsNumber()) {
    ASSIGN_OR_RETURN(const Integer number, CoerceToInteger(*value));
    return number == 0 ? DialogIcon::kStop : number == 2 ? DialogIcon::kCaution : DialogIcon::kNote;
  }
  ASSIGN_OR_RETURN(const Text name, CoerceToText(*value, ""));
  const std::string folded = FoldCase(name.str());
  if (folded == "stop" || folded == "critical") return DialogIcon::kStop;
  if (folded == "caution" || folded == "warning") return DialogIcon::kCaution;
  return DialogIcon::kNote;
}

Result<std::optional<double>> Seconds(const CommandArguments& arguments, std::string_view label) {
  const Value* value = arguments.Find(label);
  if (value == nullptr) return std::optional<double>();
  ASSIGN_OR_RETURN(const Value number, CoerceToNumber(*value));
  return std::optional<double>(number.integer() ? static_cast<double>(*number.integer()) : *number.real());
}

Value Answer(std::vector<std::pair<std::string, Value>> fields) {
  auto record = std::make_shared<RecordData>();
  for (auto& [label, value] : fields) {
    record->labels.push_back(label);
    record->values.push_back(std::move(value));
  }
  return Value(std::move(record));
}

// The record both dialogs answer with; Cancel and Escape raise -128.
Result<Value> DialogAnswer(const DialogRequest& request, const DialogReply& reply) {
  switch (reply.outcome) {
    case DialogReply::Outcome::kUnavailable: return NoDialog();
    case DialogReply::Outcome::kDismissed:
    case DialogReply::Outcome::kStopped: return UserCanceled();
    case DialogReply::Outcome::kButton:
      if (!request.cancel_button.empty() && reply.button == request.cancel_button) return UserCanceled();
      break;
    case DialogReply::Outcome::kGaveUp: break;
  }
  const bool gave_up = reply.outcome == DialogReply::Outcome::kGaveUp;
  std::vector<std::pair<std::string, Value>> fields = {{"button returned", MakeText(gave_up ? "" : reply.button)}};
  if (request.default_answer) fields.emplace_back("text returned", MakeText(gave_up ? "" : reply.text));
  if (request.giving_up_after) fields.emplace_back("gave up", Value(gave_up));
  return Answer(std::move(fields));
}

}  // namespace

Result<Value> StandardAdditions::DisplayDialog(const CommandArguments& arguments) {
  DialogRequest request;
  ASSIGN_OR_RETURN(request.text, arguments.TextOr("", ""));
  ASSIGN_OR_RETURN(request.title, arguments.TextOr("with title", ""));
  const bool own_buttons = arguments.Find("buttons") != nullptr;
  ASSIGN_OR_RETURN(request.buttons, arguments.TextsOr("buttons", {"Cancel", "OK"}));
  if (request.buttons.empty() || request.buttons.size() > 3) {
    return MakeError(kErrorParameter, "A dialog has one to three buttons.");
  }
  ASSIGN_OR_RETURN(request.default_button,
                   ButtonName(arguments, "default button", request.buttons, own_buttons ? "" : "OK"));
  ASSIGN_OR_RETURN(request.cancel_button,
                   ButtonName(arguments, "cancel button", request.buttons, own_buttons ? "" : "Cancel"));
  if (arguments.Find("default answer") != nullptr) {
    ASSIGN_OR_RETURN(request.default_answer, arguments.TextOr("default answer", ""));
  }
  ASSIGN_OR_RETURN(const bool hidden, arguments.FlagOr("hidden answer", false));
  request.echo = hidden ? AnswerEcho::kHidden : AnswerEcho::kShown;
  ASSIGN_OR_RETURN(request.icon, IconOf(arguments, "with icon"));
  ASSIGN_OR_RETURN(request.giving_up_after, Seconds(arguments, "giving up after"));
  if (ShouldStop()) return UserCanceled();
  return DialogAnswer(request, Dialogs().ShowDialog(request, options_.children_stop));
}

Result<Value> StandardAdditions::DisplayAlert(const CommandArguments& arguments) {
  DialogRequest request;
  ASSIGN_OR_RETURN(request.text, arguments.TextOr("", ""));
  ASSIGN_OR_RETURN(const std::string message, arguments.TextOr("message", ""));
  if (!message.empty()) request.text += "\n\n" + message;
  ASSIGN_OR_RETURN(request.icon, IconOf(arguments, "as"));
  if (arguments.Find("as") == nullptr) request.icon = DialogIcon::kCaution;
  ASSIGN_OR_RETURN(request.buttons, arguments.TextsOr("buttons", {"OK"}));
  if (request.buttons.empty() || request.buttons.size() > 3) {
    return MakeError(kErrorParameter, "An alert has one to three buttons.");
  }
  ASSIGN_OR_RETURN(request.default_button,
                   ButtonName(arguments, "default button", request.buttons, request.buttons.back()));
  ASSIGN_OR_RETURN(request.cancel_button, ButtonName(arguments, "cancel button", request.buttons, ""));
  ASSIGN_OR_RETURN(request.giving_up_after, Seconds(arguments, "giving up after"));
  if (ShouldStop()) return UserCanceled();
  return DialogAnswer(request, Dialogs().ShowDialog(request, options_.children_stop));
}

// The chosen items themselves, in the list's order; false when cancelled.
Result<Value> StandardAdditions::ChooseFromList(const CommandArguments& arguments) {
  const Value& direct = *arguments.Find("");
  const std::vector<Value> items = direct.list() ? (*direct.list())->items : std::vector<Value>{direct};
  ListRequest request;
  for (const Value& item : items) {
    ASSIGN_OR_RETURN(const Text text, CoerceToText(item, ""));
    request.items.emplace_back(text.str());
  }
  ASSIGN_OR_RETURN(request.title, arguments.TextOr("with title", ""));
  ASSIGN_OR_RETURN(request.prompt, arguments.TextOr("with prompt", "Please make your selection:"));
  ASSIGN_OR_RETURN(request.default_items, arguments.TextsOr("default items", {}));
  ASSIGN_OR_RETURN(request.ok_button, arguments.TextOr("ok button name", "OK"));
  ASSIGN_OR_RETURN(request.cancel_button, arguments.TextOr("cancel button name", "Cancel"));
  ASSIGN_OR_RETURN(const bool multiple, arguments.FlagOr("multiple selections allowed", false));
  ASSIGN_OR_RETURN(const bool empty, arguments.FlagOr("empty selection allowed", false));
  request.selection = multiple ? ListSelection::kMultiple : ListSelection::kSingle;
  request.empty = empty ? EmptySelection::kAllowed : EmptySelection::kRefused;
  if (ShouldStop()) return UserCanceled();
  const ListReply reply = Dialogs().ChooseFromList(request, options_.children_stop);
  if (reply.outcome == ListReply::Outcome::kUnavailable) return NoDialog();
  // Closed by the request's deadline or cancel: the script ends as stopped.
  if (reply.outcome == ListReply::Outcome::kStopped) return UserCanceled();
  if (reply.outcome == ListReply::Outcome::kCanceled || (reply.chosen.empty() && !empty)) return Value(false);
  std::vector<Value> chosen;
  std::vector<bool> taken(items.size(), false);
  for (const std::string& text : reply.chosen) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!taken[i] && request.items[i] == text) {
        taken[i] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (taken[i]) chosen.push_back(items[i]);
  }
  return MakeList(std::move(chosen));
}

// A notification that cannot be shown is logged and otherwise ignored, as
// the Mac ignores one the user has turned off.
Result<Value> StandardAdditions::DisplayNotification(const CommandArguments& arguments) {
  NotificationRequest request;
  ASSIGN_OR_RETURN(request.text, arguments.TextOr("", ""));
  ASSIGN_OR_RETURN(request.title, arguments.TextOr("with title", ""));
  ASSIGN_OR_RETURN(request.subtitle, arguments.TextOr("subtitle", ""));
  Dialogs().Notify(request);
  return Value(MissingValue{});
}

}  // namespace vantrel::applescript
