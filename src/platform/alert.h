// A modal warning with one button (NSAlert).
#pragma once

#include <memory>
#include <string>

#include "platform/child_process.h"

namespace vantrel {

struct AlertContent {
  std::string title;             // the window title
  std::string message_text;
  std::string informative_text;
  std::string default_button;    // the one button's label
};

class Alert {
 public:
  virtual ~Alert() = default;
  // Shows the alert and returns when the user has closed it, or closes it when
  // `stop` says the request it serves must end. Where it cannot be shown (no
  // display, no zenity) it logs one line saying why and returns at once.
  virtual void runModal(const AlertContent& content, const StopConditions& stop) = 0;
};

// The real alert: a zenity --warning window.
std::unique_ptr<Alert> NewZenityAlert();

}  // namespace vantrel
