#include "bus/request_context.h"

#include <poll.h>

#include "platform/eintr.h"

namespace vantrel {

RequestContext::RequestContext(std::optional<TimePoint> deadline, Cancel cancel, Reports reports,
                               size_t max_answer_bytes)
    : deadline_(deadline), cancel_(std::move(cancel)), reports_(reports), max_answer_bytes_(max_answer_bytes) {}

StopConditions RequestContext::ChildStop() {
  StopConditions stop;
  stop.deadline = deadline_;
  stop.cancel_fd = cancel_.fd;
  stop.should_stop = [this] { return MustStop(); };
  return stop;
}

bool RequestContext::MustStop() {
  if (stopped_ != StopReason::kNone) return true;
  if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
    stopped_ = StopReason::kDeadline;
    return true;
  }
  if (cancel_.fd < 0) return false;
  pollfd ready{cancel_.fd, POLLIN, 0};
  if (RetryOnEintr([&] { return poll(&ready, 1, 0); }) > 0) stopped_ = cancel_.why();
  return stopped_ != StopReason::kNone;
}

void RequestContext::NoteStopped(Stopped how) {
  if (stopped_ != StopReason::kNone) return;
  if (how == Stopped::kDeadlinePassed) stopped_ = StopReason::kDeadline;
  // A cancel is recorded by MustStop itself, which said so.
}

std::string DescribeStop(StopReason reason) {
  switch (reason) {
    case StopReason::kNone: return "";
    case StopReason::kDeadline: return "The request ran past its deadline and was stopped.";
    case StopReason::kRequesterLeft: return "The requester left the bus; the request was stopped.";
    case StopReason::kQuit: return "The service was asked to quit; the request was stopped.";
  }
  return "";
}

}  // namespace vantrel
