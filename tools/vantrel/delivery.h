// Where `vantrel perform` and `vantrel menu` take the text from (standard
// input, the clipboard, the selection) and where the answer goes (standard
// output, the clipboard, or pasted into the focused window).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

enum class OptionTaken {
  kNotOurs,  // not a delivery option: the caller looks at it
  kTaken,    // *i is now on its last argument
  kBad,      // already reported on standard error
};

// Takes arguments[*i] when it is --clipboard, --selection, --paste or
// --paste-keys KEYS (also --paste-keys=KEYS). `command` prefixes errors.
OptionTaken TakeDeliveryOption(const std::vector<std::string>& arguments, size_t* i, Delivery* delivery,
                               const std::string& command);

// Checks what only the whole command line shows (--paste-keys without
// --paste). false after reporting it.
bool CheckDelivery(const Delivery& delivery, const std::string& command);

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
