#include "delivery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands.h"
#include "platform/desktop_notifications.h"
#include "platform/clipboard.h"
#include "platform/fd_io.h"
#include "platform/payload_memory.h"

namespace vantrel::tool {
namespace {

const KeyChord kDefaultPasteKeys{{"ctrl"}, "v"};

const char kClipboardNeeds[] =
    "it needs wl-paste and wl-copy (Wayland, WAYLAND_DISPLAY set) or xclip (X11, DISPLAY set)";

std::optional<std::string> ReadStandardInput(std::string* error) {
  std::string bytes;
  // A file's size is known: one allocation instead of a string regrown (and
  // copied) a dozen times on the way to many megabytes.
  struct stat status {};
  if (fstat(0, &status) == 0 && S_ISREG(status.st_mode)) ReserveForPayload(bytes, static_cast<size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot read standard input: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<std::string> ReadSelection(ClipboardSelection which, std::string* error) {
  std::optional<std::string> text = ReadClipboard(which);
  if (!text) {
    *error = std::string(which == ClipboardSelection::kPrimary ? "no selection" : "no clipboard") +
             " to read (is there text on it?): " + kClipboardNeeds;
  }
  return text;
}

bool PutOnClipboard(std::string_view answer) {
  if (WriteClipboard(ClipboardSelection::kClipboard, answer)) return true;
  PrintError(std::string("perform: no clipboard to put the answer on: ") + kClipboardNeeds);
  return false;
}

int Paste(std::string_view answer, const KeyChord& keys) {
  if (!PutOnClipboard(answer)) return kExitUnreachable;
  const KeystrokeOutcome keystroke = SendKeystroke(keys);
  if (!keystroke.sent) {
    // The answer is not lost: it waits on the clipboard for the user's paste.
    // From a hotkey nobody reads stderr, so the desktop says it too.
    const std::string hint = "the answer is on the clipboard; paste it with " + KeyChordText(keys);
    PrintError(hint + " (" + KeyChordText(keys) + " could not be sent: " + keystroke.reason + ")");
    if (isatty(2) == 0) {
      DesktopNotification notification;
      notification.summary = "Vantrel";
      notification.body = hint;
      notification.icon = "edit-paste";
      std::string error;
      if (!ShowDesktopNotification(notification, &error)) PrintError("cannot show a notification: " + error);
    }
  }
  return kExitOk;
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
               "\" is not a keystroke: modifiers (ctrl, shift, alt, super) and one key joined by +, as ctrl+shift+v";
      return std::nullopt;
    }
  }
  return delivery;
}

std::vector<std::string> DeliveryArguments(const Delivery& delivery) {
  std::vector<std::string> arguments;
  if (delivery.source == TextSource::kClipboard) arguments.push_back("--clipboard");
  if (delivery.source == TextSource::kSelection) arguments.push_back("--selection");
  if (delivery.paste) arguments.push_back("--paste");
  if (delivery.paste_keys) arguments.insert(arguments.end(), {"--paste-keys", KeyChordText(*delivery.paste_keys)});
  return arguments;
}

AnswerTarget TargetOf(const Delivery& delivery) {
  if (delivery.paste) return AnswerTarget::kPaste;
  return delivery.source == TextSource::kClipboard ? AnswerTarget::kClipboard : AnswerTarget::kStandardOutput;
}

std::optional<std::string> ReadInputText(TextSource source, std::string* error) {
  switch (source) {
    case TextSource::kStandardInput:
      return ReadStandardInput(error);
    case TextSource::kClipboard:
      return ReadSelection(ClipboardSelection::kClipboard, error);
    case TextSource::kSelection:
      return ReadSelection(ClipboardSelection::kPrimary, error);
  }
  return std::nullopt;
}

std::optional<Payload> ReadInputPayload(TextSource source, std::string* error) {
  if (source != TextSource::kStandardInput) {
    std::optional<std::string> text = ReadInputText(source, error);
    if (!text) return std::nullopt;
    return Payload(std::move(*text));
  }
  std::optional<Payload> payload = Payload::ReadFrom(0);
  if (!payload) *error = std::string("cannot read standard input: ") + std::strerror(errno);
  return payload;
}

int DeliverAnswer(const Payload& answer, const Delivery& delivery) {
  const AnswerTarget target = TargetOf(delivery);
  std::optional<std::string_view> text;
  if (target != AnswerTarget::kStandardOutput && !(text = answer.bytes())) {
    PrintError(std::string("perform: cannot read the answer: ") + std::strerror(errno));
    return kExitUnreachable;
  }
  switch (target) {
    case AnswerTarget::kPaste:
      return Paste(*text, delivery.paste_keys.value_or(kDefaultPasteKeys));
    case AnswerTarget::kClipboard:
      return PutOnClipboard(*text) ? kExitOk : kExitUnreachable;
    case AnswerTarget::kStandardOutput:
      if (!answer.writeTo(1)) {
        PrintError(std::string("perform: cannot write the answer to standard output: ") + std::strerror(errno));
        return kExitUnreachable;
      }
      return kExitOk;
  }
  return kExitUnreachable;
}

}  // namespace vantrel::tool
