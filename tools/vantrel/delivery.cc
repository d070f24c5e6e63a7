#include "delivery.h"


#include "commands.h"
#include "platform/accessible_text.h"
#include "platform/clipboard.h"
#include "platform/keystroke_paste.h"

namespace vantrel::tool {
namespace {

std::optional<std::string> ReadSelection(ClipboardSelection which, InputProblem* problem) {
  ClipboardReading reading = ReadClipboardText(which);
  if (reading.text && !reading.text->empty()) return std::move(reading.text);
  // Where no primary selection is offered, the focused field still knows
  // what is selected in it.
  if (which == ClipboardSelection::kPrimary && reading.empty && !reading.text) {
    std::string unused;
    if (std::optional<AccessibleText> field = AccessibleText::Focused(&unused)) {
      std::optional<std::string> selected = field->SelectedText();
      if (selected && !selected->empty()) return selected;
    }
  }
  const bool primary = which == ClipboardSelection::kPrimary;
  problem->nothing_selected = reading.empty || (reading.text && reading.text->empty());
  problem->reason = problem->nothing_selected
                        ? (primary ? "nothing is selected: select some text first" : "there is no text on the clipboard")
                        : "cannot read the " + std::string(primary ? "selection" : "clipboard") + ": " + reading.reason;
  return std::nullopt;
}

void TellToPaste(const std::string& hint, const std::string& why, NotifyMode notify) {
  PrintError(hint + " (" + why + ")");
  Notify("Vantrel", hint, "edit-paste", notify);
}

int LeftOnClipboard(const KeystrokePasteOutcome& outcome, NotifyMode notify) {
  if (outcome.how == KeystrokePasteOutcome::How::kNoClipboard) {
    PrintError("perform: no clipboard to put the answer on: " + outcome.reason);
    return kExitUnreachable;
  }
  // The answer is not lost: it waits on the clipboard for the user's paste.
  TellToPaste("the answer is on the clipboard; paste it with " + KeyChordText(outcome.keys),
              KeyChordText(outcome.keys) + " could not be sent: " + outcome.reason, notify);
  return kExitOk;
}

int PasteWithKeys(std::string_view answer, const Delivery& delivery, NotifyMode notify) {
  const KeystrokePasteOutcome outcome = PasteByKeystroke(answer, delivery.paste_keys);
  if (outcome.how == KeystrokePasteOutcome::How::kPasted) return kExitOk;
  return LeftOnClipboard(outcome, notify);
}

// Replaces the focused field's selection over the accessibility bus; where
// no editable text has the focus, the keys take over.
int PasteWithAccessibility(std::string_view answer, const Delivery& delivery, NotifyMode notify) {
  std::string reason;
  std::optional<AccessibleText> field = AccessibleText::Focused(&reason);
  if (field && field->ReplaceSelection(answer, &reason)) return kExitOk;
  if (!field) return PasteWithKeys(answer, delivery, notify);
  // The field is there but refused: keys may still reach it.
  const KeystrokePasteOutcome outcome = PasteByKeystroke(answer, delivery.paste_keys);
  if (outcome.how == KeystrokePasteOutcome::How::kPasted) return kExitOk;
  return LeftOnClipboard(outcome, notify);
}

int Paste(std::string_view answer, const Delivery& delivery, NotifyMode notify) {
  switch (delivery.paste_via) {
    case PasteVia::kKeys:
      return PasteWithKeys(answer, delivery, notify);
    case PasteVia::kAccessibility:
      return PasteWithAccessibility(answer, delivery, notify);
    case PasteVia::kAuto:
      break;
  }
  // Keys first: every application takes a paste, terminals and browsers too,
  // and undoes it in one step; the accessibility bus reaches only toolkits
  // that publish their text fields.
  if (KeystrokeRouteExists()) return PasteWithKeys(answer, delivery, notify);
  return PasteWithAccessibility(answer, delivery, notify);
}

bool PutOnClipboard(std::string_view answer) {
  if (WriteClipboard(ClipboardSelection::kClipboard, answer)) return true;
  PrintError("perform: no clipboard to put the answer on: it needs wl-copy (Wayland) or xclip (X11) and a display");
  return false;
}

}  // namespace

std::optional<Delivery> DeliveryFrom(const Arguments& arguments, std::string* error) {
  Delivery delivery;
  if (arguments.Has(kClipboardOption.name)) delivery.source = TextSource::kClipboard;
  if (arguments.Has(kSelectionOption.name)) delivery.source = TextSource::kSelection;
  delivery.paste = arguments.Has(kPasteOption.name);
  if (const std::optional<std::string> keys = arguments.Value(kPasteKeysOption.name)) {
    delivery.paste_keys = ParseKeyChord(*keys);
    if (!delivery.paste_keys) {
      *error = "--paste-keys \"" + *keys +
               "\" is not a keystroke: modifiers (ctrl, shift, alt, super) and one key joined by +, as "
               "ctrl+shift+v or shift+Insert";
      return std::nullopt;
    }
  }
  // The table lets only its choices through.
  const std::string how = arguments.Value(kPasteViaOption.name).value_or("auto");
  delivery.paste_via = how == "keys" ? PasteVia::kKeys : how == "accessibility" ? PasteVia::kAccessibility : PasteVia::kAuto;
  return delivery;
}

AnswerTarget TargetOf(const Delivery& delivery) {
  if (delivery.paste) return AnswerTarget::kPaste;
  return delivery.source == TextSource::kClipboard ? AnswerTarget::kClipboard : AnswerTarget::kStandardOutput;
}

bool FromTheDesktop(const Delivery& delivery) {
  return delivery.source != TextSource::kStandardInput || delivery.paste;
}

std::optional<std::string> ReadInputText(TextSource source, InputProblem* problem) {
  switch (source) {
    case TextSource::kStandardInput: {
      std::optional<Payload> payload = ReadInputPayload(source, problem);
      if (!payload) return std::nullopt;
      const Result<std::string_view> bytes = payload->Bytes();
      if (!bytes) {
        problem->reason = "cannot read standard input: " + bytes.error().Describe();
        return std::nullopt;
      }
      return std::string(*bytes);
    }
    case TextSource::kClipboard:
      return ReadSelection(ClipboardSelection::kClipboard, problem);
    case TextSource::kSelection:
      return ReadSelection(ClipboardSelection::kPrimary, problem);
  }
  return std::nullopt;
}

std::optional<Payload> ReadInputPayload(TextSource source, InputProblem* problem) {
  if (source != TextSource::kStandardInput) {
    std::optional<std::string> text = ReadInputText(source, problem);
    if (!text) return std::nullopt;
    return Payload(std::move(*text));
  }
  Result<Payload> payload = Payload::ReadFrom(0);
  if (!payload) {
    problem->reason = "cannot read standard input: " + payload.error().Describe();
    return std::nullopt;
  }
  return std::move(*payload);
}

int DeliverAnswer(const Payload& answer, const Delivery& delivery, NotifyMode notify) {
  const AnswerTarget target = TargetOf(delivery);
  std::string_view text;
  if (target != AnswerTarget::kStandardOutput) {
    const Result<std::string_view> bytes = answer.Bytes();
    if (!bytes) {
      PrintError("perform: cannot read the answer: " + bytes.error().Describe());
      return kExitUnreachable;
    }
    text = *bytes;
  }
  switch (target) {
    case AnswerTarget::kPaste:
      return Paste(text, delivery, notify);
    case AnswerTarget::kClipboard:
      return PutOnClipboard(text) ? kExitOk : kExitUnreachable;
    case AnswerTarget::kStandardOutput:
      if (const Status written = answer.WriteTo(1); !written) {
        PrintError("perform: cannot write the answer to standard output: " + written.error().Describe());
        return kExitUnreachable;
      }
      return kExitOk;
  }
  return kExitUnreachable;
}

}  // namespace vantrel::tool
