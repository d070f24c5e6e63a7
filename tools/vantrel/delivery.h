// Where `vantrel perform` and `vantrel menu` take the text from (standard
// input, the clipboard, the selection) and where the answer goes (standard
// output, the clipboard, or into the focused window in place of the
// selection).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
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

// The options that choose the delivery, shared by perform and menu. The text
// sources exclude one another, as --text of perform excludes them too.
inline constexpr int kTextSourceGroup = 1;
inline constexpr OptionSpec kClipboardOption = {
    .name = "--clipboard",
    .help = "send the desktop clipboard's text, and put the answer back on the clipboard",
    .group = kTextSourceGroup};
inline constexpr OptionSpec kSelectionOption = {
    .name = "--selection",
    .help = "send the selected text (the PRIMARY selection, or the focused field's selection on the accessibility "
            "bus)",
    .group = kTextSourceGroup};
inline constexpr OptionSpec kPasteOption = {
    .name = "--paste",
    .help = "put the answer in place of the selection in the focused window; the clipboard's text is put back "
            "afterwards"};
inline constexpr OptionSpec kPasteKeysOption = {
    .name = "--paste-keys",
    .value = "KEYS",
    .help = "the paste keystroke; without it ctrl+v, or the focused terminal's own (ctrl+shift+v, shift+Insert)",
    .needs = "--paste"};
inline constexpr OptionSpec kPasteViaOption = {
    .name = "--paste-via",
    .value = "HOW",
    .help = "keys (the clipboard and the paste keystroke), accessibility (the accessibility bus replaces the "
            "text), or auto, the default: keys where they can be sent",
    .needs = "--paste",
    .choices = "auto keys accessibility"};

// The delivery that `arguments` (of a command with the options above) ask
// for. nullopt, with `error` set, when --paste-keys names no keystroke.
std::optional<Delivery> DeliveryFrom(const Arguments& arguments, std::string* error);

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
