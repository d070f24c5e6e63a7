// The alert as a zenity --warning window.
#include <memory>

#include "platform/alert.h"
#include "platform/zenity.h"

namespace vantrel {
namespace {

class ZenityAlert : public Alert {
 public:
  void runModal(const AlertContent& content, const StopConditions& stop) override {
    const auto zenity = zenity::FindUsableZenity();
    if (!zenity) return;
    // --no-markup: the texts are shown exactly as given, whatever they hold.
    auto window = zenity::Window::Open(*zenity, {
                                                    "--warning",
                                                    "--no-markup",
                                                    "--title=" + content.title,
                                                    "--text=" + content.message_text + "\n\n" + content.informative_text,
                                                    "--ok-label=" + content.default_button,
                                                });
    // Which way it was closed does not matter.
    if (window) window->WaitForExit(-1, stop);
  }
};

}  // namespace

std::unique_ptr<Alert> NewZenityAlert() { return std::make_unique<ZenityAlert>(); }

}  // namespace vantrel
