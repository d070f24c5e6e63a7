// The focused text field as the accessibility bus (AT-SPI) shows it: its
// selected text read and replaced by the application itself, the clipboard
// untouched. Reached with sd-bus on the bus whose address the session bus's
// org.a11y.Bus gives; nothing is started when no accessibility bus runs.
//
// Threads: an AccessibleText belongs to the thread that found it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sd_bus_handles.h"

namespace vantrel {

class AccessibleText {
 public:
  // The editable text that has the focus in the active window. nullopt, with
  // `reason` set, when there is no accessibility bus or no such field.
  static std::optional<AccessibleText> Focused(std::string* reason);

  // The text selected in it; nullopt when nothing is (or it cannot be read).
  std::optional<std::string> SelectedText();

  // Puts `text` in place of the selection (at the caret when nothing is
  // selected) and the caret after it. false, with `reason` set, when the
  // application refused.
  bool ReplaceSelection(std::string_view text, std::string* reason);

 private:
  // How the application counts: offsets in code points (GTK) or UTF-16
  // units (Qt), and InsertText's length likewise or in bytes (GTK 3).
  enum class Units { kCodePoints, kUtf16 };
  enum class InsertLength { kCodePoints, kUtf16, kBytes };

  AccessibleText(SdBus bus, std::string name, std::string path, Units units, InsertLength insert_length)
      : bus_(std::move(bus)), name_(std::move(name)), path_(std::move(path)), units_(units),
        insert_length_(insert_length) {}
  std::optional<std::pair<int, int>> Selection();

  SdBus bus_;
  std::string name_;  // the application's unique name on the accessibility bus
  std::string path_;  // the field's object there
  Units units_;
  InsertLength insert_length_;
};

}  // namespace vantrel
