// Where `vantrel perform` and `vantrel menu` take the text from (standard
// input, the clipboard, the selection) and where the answer goes (standard
// output, the clipboard, or into the focused window in place of the
// selection).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "perform_failure.h"
#include "platform/paste_keys.h"
#include "platform/payload.h"

namespace vantrel::tool {

enum class TextSource { kStandardInput, kClipboard, kSelection };
enum class AnswerTarget { kStandardOutput, kClipboard, kPaste };
// How a pasted answer reaches the focused window.
enum class PasteVia {
  kAuto,           // keys where the session can send them, else accessibility
  kKeys,           // the clipboard and the paste keystroke
  kAccessibility,  // the accessibility bus replaces the selected text
};

struct Delivery {
  TextSource source = TextSource::kStandardInput;
  bool paste = false;
  std::optional<KeyChord> paste_keys;  // --paste-keys; else the focused window's own
  PasteVia paste_via = PasteVia::kAuto;
};

enum class OptionTaken {
  kNotOurs,  // not a delivery option: the caller looks at it
  kTaken,    // *i is now on its last argument
  kBad,      // already reported on standard error
};

// Takes arguments[*i] when it is --clipboard, --selection, --paste,
// --paste-keys KEYS or --paste-via HOW (also with =). `command` prefixes errors.
OptionTaken TakeDeliveryOption(const std::vector<std::string>& arguments, size_t* i, Delivery* delivery,
                               const std::string& command);

// Checks what only the whole command line shows (--paste-keys without
// --paste). false after reporting it.
bool CheckDelivery(const Delivery& delivery, const std::string& command);

AnswerTarget TargetOf(const Delivery& delivery);

// Whether the text comes from the desktop or the answer goes to it, as from
// a hotkey or a menu.
bool FromTheDesktop(const Delivery& delivery);

struct InputProblem {
  std::string reason;
  bool nothing_selected = false;  // the user is to select (or copy) some text first
};

// The text to send. nullopt, with `problem` set, when there is none.
std::optional<std::string> ReadInputText(TextSource source, InputProblem* problem);
// The same where it lies: standard input from where it stands to its end,
// a regular file passed as the file it is, anything else moved into a memfd
// in the kernel.
std::optional<Payload> ReadInputPayload(TextSource source, InputProblem* problem);

// Delivers a successful request's answer; the exit status for it. Where no
// way into the focused window is left, the answer waits on the clipboard
// and the user is told to paste it.
int DeliverAnswer(const Payload& answer, const Delivery& delivery, NotifyMode notify);

}  // namespace vantrel::tool
