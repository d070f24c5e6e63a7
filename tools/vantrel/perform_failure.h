// What `vantrel perform` tells the user while and after a request: on
// standard error, and as desktop notifications where no one reads standard
// error (a hotkey, a menu).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bus/request_outcome.h"

namespace vantrel::tool {

enum class NotifyMode { kWithoutTerminal, kAlways, kNever };

// Shows a notification as `mode` allows (kWithoutTerminal: only when
// standard error is not a terminal), in place of the one numbered
// `replaces` when that is not 0. Its number, 0 when none was shown.
uint32_t Notify(const std::string& summary, const std::string& body, const std::string& icon, NotifyMode mode,
                uint32_t replaces = 0);

// Why a served request did not give the answer it should have, in one line;
// nullopt when it did. `returns_text`: the service declares NSReturnTypes.
std::optional<std::string> FailureOf(const RequestOutcome& outcome, bool returns_text);

// Prints "vantrel: <title>: <reason>" and the script's stderr tail, and shows
// the notification that `mode` asks for, with the first lines of that tail,
// in place of notification `replaces`.
void ReportFailure(const std::string& title, const std::string& reason, const std::optional<std::string>& stderr_tail,
                   NotifyMode mode, uint32_t replaces = 0);

// While a request runs: after two seconds a notification says the service
// is still at work, so that a slow script from a hotkey is not taken for
// nothing happening. Lives as long as the request.
class RequestProgress {
 public:
  RequestProgress(const std::string& title, NotifyMode mode);
  ~RequestProgress();
  RequestProgress(const RequestProgress&) = delete;
  RequestProgress& operator=(const RequestProgress&) = delete;

  // Ends the wait; the number of the notification shown meanwhile, for the
  // outcome to take its place, or 0.
  uint32_t Finish();

 private:
  std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;  // guarded by mutex_
  uint32_t shown_ = 0;     // guarded by mutex_
  std::thread waiter_;
};

}  // namespace vantrel::tool
