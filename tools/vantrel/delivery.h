// Where `vantrel perform` and `vantrel menu` take the text from (standard
// input, the clipboard, the selection) and where the answer goes (standard
// output, the clipboard, or pasted into the focused window).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "platform/paste_keys.h"
#include "platform/payload.h"

namespace vantrel::tool {

enum class TextSource { kStandardInput, kClipboard, kSelection };
enum class AnswerTarget { kStandardOutput, kClipboard, kPaste };

struct Delivery {
  TextSource source = TextSource::kStandardInput;
  bool paste = false;
  std::optional<KeyChord> paste_keys;  // --paste-keys; ctrl+v without it
};

// The options that choose the delivery, shared by perform and menu. The text
// sources exclude one another, as --text of perform excludes them too.
inline constexpr int kTextSourceGroup = 1;
inline constexpr OptionSpec kClipboardOption = {
    .name = "--clipboard",
    .help = "send the desktop clipboard's text, and put the answer back on the clipboard (wl-paste/wl-copy or xclip)",
    .group = kTextSourceGroup};
inline constexpr OptionSpec kSelectionOption = {
    .name = "--selection", .help = "send the selected text (the PRIMARY selection)", .group = kTextSourceGroup};
inline constexpr OptionSpec kPasteOption = {
    .name = "--paste",
    .help = "put the answer on the clipboard and paste it into the focused window (xdotool; wtype or ydotool "
            "under Wayland)"};
inline constexpr OptionSpec kPasteKeysOption = {
    .name = "--paste-keys",
    .value = "KEYS",
    .help = "the paste keystroke, ctrl+v unless given (terminals want ctrl+shift+v)",
    .needs = "--paste"};

// The delivery that `arguments` (of a command with the options above) ask
// for. nullopt, with `error` set, when --paste-keys names no keystroke.
std::optional<Delivery> DeliveryFrom(const Arguments& arguments, std::string* error);

// The arguments that ask another command for the same delivery.
std::vector<std::string> DeliveryArguments(const Delivery& delivery);

AnswerTarget TargetOf(const Delivery& delivery);

// The text to send. nullopt, with `error` set, when it cannot be read.
std::optional<std::string> ReadInputText(TextSource source, std::string* error);
// The same where it lies: standard input that is a regular file is that
// file, other standard input is moved into a memfd in the kernel.
std::optional<Payload> ReadInputPayload(TextSource source, std::string* error);

// Delivers a successful request's answer; the exit status for it. Pasting
// puts the answer on the clipboard first; where no keystroke can be sent it
// stays there and the user is told to paste it.
// The answer goes to standard output in the kernel, file to file.
int DeliverAnswer(const Payload& answer, const Delivery& delivery);

}  // namespace vantrel::tool
