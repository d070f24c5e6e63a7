// One request as every part that serves it sees it: when it must stop, what
// it reports besides its answer, and where its log lines go. The bus method
// makes one for each request and passes it down explicitly, through the
// provider, the handler and the runner into every child started for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "bus/request_outcome.h"
#include "platform/child_process.h"
#include "platform/log.h"

namespace vantrel {

enum class StopReason { kNone, kDeadline, kRequesterLeft, kQuit };

// Run-loop thread only.
class RequestContext {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // What may end the request early besides its deadline: `fd` becomes
  // readable when something may have happened; `why` then says what did
  // (kNone: nothing) and consumes what made `fd` readable. fd -1: nothing can.
  struct Cancel {
    int fd = -1;
    std::function<StopReason()> why;
  };

  // What the requester is told besides the answer and the error text.
  enum class Reports { kAnswerOnly, kOutcome, kOutcomeAndLog };

  // `max_answer_bytes` caps the answer as the request's own size was capped.
  RequestContext(std::optional<TimePoint> deadline, Cancel cancel, Reports reports, size_t max_answer_bytes);
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  // What a child started for this request stops under: the deadline, and
  // the cancel sources, whose answer is recorded here.
  StopConditions ChildStop();
  // Whether the request must stop now; asks without waiting and records why.
  bool MustStop();
  // Records a stop that a child's exchange noticed itself.
  void NoteStopped(Stopped how);
  // Why the request was stopped; kNone while it runs on.
  StopReason stopped() const { return stopped_; }

  RequestOutcome& outcome() { return outcome_; }
  // Whether the outcome (exit status, stderr tail) reaches the requester.
  bool ReportsOutcome() const { return reports_ != Reports::kAnswerOnly; }
  // Null unless the requester asked for the request's log lines.
  RequestLog* log() { return reports_ == Reports::kOutcomeAndLog ? &log_ : nullptr; }
  size_t MaxAnswerBytes() const { return max_answer_bytes_; }

 private:
  std::optional<TimePoint> deadline_;
  Cancel cancel_;
  Reports reports_;
  size_t max_answer_bytes_;
  StopReason stopped_ = StopReason::kNone;
  RequestOutcome outcome_;
  RequestLog log_;
};

// What a requester is told of a stop: one sentence, or empty for kNone.
std::string DescribeStop(StopReason reason);

}  // namespace vantrel
