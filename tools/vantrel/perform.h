// One request from the command line, as `vantrel perform` and `vantrel menu`
// make it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "delivery.h"
#include "perform_failure.h"
#include "platform/payload.h"

namespace vantrel::tool {

struct PerformOptions {
  std::string title;
  std::optional<std::string> text;  // --text
  Delivery delivery;
  // --timeout in milliseconds, 0 for none; unset: 30 s for text from or to
  // the desktop, else the service's own.
  std::optional<uint32_t> timeout_ms;
  NotifyMode notify = NotifyMode::kWithoutTerminal;
  bool verbose = false;
};

// The options perform and menu share besides the delivery's.
inline constexpr int kNotifyGroup = 2;
inline constexpr OptionSpec kNotifyOption = {
    .name = "--notify",
    .help = "show desktop notifications (a failure, nothing selected, a request still running after 2 seconds)",
    .group = kNotifyGroup};
inline constexpr OptionSpec kNoNotifyOption = {
    .name = "--no-notify",
    .help = "never show one (the default shows them when standard error is not a terminal, as from a hotkey or a "
            "menu)",
    .group = kNotifyGroup};

// What the options perform and menu share ask for: the delivery, --timeout,
// --notify and --no-notify. nullopt, with `error` set, for a wrong value.
std::optional<PerformOptions> SharedPerformOptions(const Arguments& arguments, std::string* error);

// Seconds as --timeout takes them: whole or fractional, 0 for no deadline,
// less than 49 days. nullopt for anything else.
std::optional<uint32_t> TimeoutMilliseconds(const std::string& seconds);

// Performs the service titled options.title on `text` (nullopt: the text
// options.delivery names) and delivers the answer. The exit status.
int Perform(const PerformOptions& options, std::optional<Payload> text);

}  // namespace vantrel::tool
