// The one poll loop over a child's pipes: input written while the outputs
// are read, so that neither side can stall the other.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/child_process.h"
#include "platform/eintr.h"
#include "platform/payload_memory.h"

namespace vantrel {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
// As much as a pipe may hold by default (/proc/sys/fs/pipe-max-size).
constexpr size_t kMoveChunk = size_t{1} << 20;

// Appends `bytes`, keeping only the last `limit` bytes; trims in batches so
// that a long stream costs linear time.
void AppendToTail(std::string& tail, std::string_view bytes, size_t limit) {
  if (bytes.size() >= limit) {
    tail.assign(bytes.substr(bytes.size() - limit));
    return;
  }
  tail.append(bytes);
  if (tail.size() > limit && tail.size() - limit > limit) tail.erase(0, tail.size() - limit);
}

// Milliseconds for poll until `deadline`; -1 without one, 0 once it passed.
int PollTimeout(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Reads what `fd` has now. Returns false at end of file or on an error.
bool ReadSome(int fd, char* buffer, std::string_view* got) {
  const ssize_t n = RetryOnEintr([&] { return read(fd, buffer, kReadChunk); });
  if (n < 0 && errno == EAGAIN) {
    *got = {};
    return true;
  }
  if (n <= 0) return false;
  *got = std::string_view(buffer, static_cast<size_t>(n));
  return true;
}

// Moves what the pipe `fd` holds now into the file `to` in the kernel.
// Returns false at end of file or on an error (then `error` is set).
bool MoveSome(int fd, int to, int* error) {
  const ssize_t n = RetryOnEintr([&] { return splice(fd, nullptr, to, nullptr, kMoveChunk, SPLICE_F_MOVE | SPLICE_F_NONBLOCK); });
  if (n < 0 && errno == EAGAIN) return true;
  if (n < 0) *error = errno;
  return n > 0;
}

// write(2) that a reader gone makes fail with EPIPE, never a SIGPIPE that
// would end this process, whatever its disposition is.
ssize_t WriteQuietly(int fd, const char* data, size_t size) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  const ssize_t n = RetryOnEintr([&] { return write(fd, data, size); });
  const int error = errno;
  // The signal this write raised is pending on this thread; take it back
  // before the mask opens again.
  if (n < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
    const timespec now{0, 0};
    sigtimedwait(&pipe_only, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

}  // namespace

Exchanged Child::exchange(const StopConditions& stop) {
  Exchanged result;
  if (output_file_ < 0) ReserveForPayload(result.output, expected_output_size_);
  if (written_ == input_.size()) to_child_.reset();
  // Non-blocking: a write takes what fits, and a stderr pipe that a
  // grandchild keeps open can be emptied without waiting on it.
  if (to_child_) fcntl(to_child_.get(), F_SETFL, O_NONBLOCK);
  if (from_stderr_) fcntl(from_stderr_.get(), F_SETFL, O_NONBLOCK);
  bool ended = false;
  std::optional<std::chrono::steady_clock::time_point> linger_until;
  bool lingered_out = false;
  // On the stack: a fresh heap block per call would cost its page faults
  // again each time, which is most of a small exchange.
  char buffer[kReadChunk];
  auto read_errors = [&] {
    std::string_view got;
    if (!ReadSome(from_stderr_.get(), buffer, &got)) {
      from_stderr_.reset();
      return false;
    }
    AppendToTail(result.error_tail, got, error_tail_limit_);
    if (error_echo_ == ErrorEcho::kToOurStderr && !got.empty()) {
      [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, got.data(), got.size());
    }
    return !got.empty();
  };

  // Slots in the poll set; -1 when absent this round.
  enum Slot { kStdout, kStderr, kStdin, kCancel, kEnded, kSlots };
  while (to_child_ || from_stdout_ || (from_stderr_ && !ended)) {
    pollfd fds[kSlots];
    int slot_of[kSlots];
    nfds_t count = 0;
    auto add = [&](Slot slot, int fd, short events) {
      slot_of[slot] = fd >= 0 ? static_cast<int>(count) : -1;
      if (fd >= 0) fds[count++] = {fd, events, 0};
    };
    add(kStdout, from_stdout_.get(), POLLIN);
    add(kStderr, from_stderr_.get(), POLLIN);
    add(kStdin, to_child_.get(), POLLOUT);
    add(kCancel, stop.cancel_fd, POLLIN);
    // Only stderr is left: the child's end closes it, whoever else holds it.
    add(kEnded, !to_child_ && !from_stdout_ ? pidfd_.get() : -1, POLLIN);
    auto ready = [&](Slot slot) { return slot_of[slot] >= 0 && fds[slot_of[slot]].revents != 0; };

    if (!to_child_ && !from_stdout_ && stop.linger && !linger_until) {
      linger_until = std::chrono::steady_clock::now() + *stop.linger;
    }
    if (linger_until && PollTimeout(linger_until) == 0) {
      lingered_out = true;  // the child lives on; its end is not waited for
      break;
    }
    const int timeout = PollTimeout(stop.deadline);
    if (timeout == 0) {
      result.stopped = Stopped::kDeadlinePassed;
      break;
    }
    const int wait = linger_until ? std::min(PollTimeout(linger_until), timeout < 0 ? 1 << 30 : timeout) : timeout;
    if (RetryOnEintr([&] { return ::poll(fds, count, wait); }) < 0) break;
    if (ready(kCancel) && stop.should_stop && stop.should_stop()) {
      result.stopped = Stopped::kCancelled;
      break;
    }
    if (ready(kStdin)) {
      const ssize_t n = WriteQuietly(to_child_.get(), input_.data() + written_, input_.size() - written_);
      if (n > 0) written_ += static_cast<size_t>(n);
      // EPIPE: the child stopped reading, and the rest is not wanted.
      if ((n < 0 && errno != EAGAIN) || written_ == input_.size()) to_child_.reset();
    }
    if (ready(kStdout) && output_file_ >= 0) {
      if (!MoveSome(from_stdout_.get(), output_file_, &result.output_error)) from_stdout_.reset();
    } else if (ready(kStdout)) {
      std::string_view got;
      if (ReadSome(from_stdout_.get(), buffer, &got)) {
        result.output.append(got);
      } else {
        from_stdout_.reset();
      }
    }
    if (ready(kStderr)) read_errors();
    if (ready(kEnded)) {
      ended = true;
      // What the child wrote before it ended is in the pipe already.
      while (from_stderr_ && read_errors()) {
      }
    }
  }
  if (result.stopped == Stopped::kDeadlinePassed && stop.at_deadline == AtDeadline::kReturn) {
    result.exit = poll();
    return result;
  }
  if (result.stopped != Stopped::kNo) stopNow();
  to_child_.reset();
  from_stdout_.reset();
  from_stderr_.reset();
  result.exit = poll();
  // Its pipes closed a moment before the child became collectable.
  if (!result.exit && stop.linger && !lingered_out && result.stopped == Stopped::kNo) {
    if (!linger_until) linger_until = std::chrono::steady_clock::now() + *stop.linger;
    pollfd ended_fd{pidfd_.get(), POLLIN, 0};
    RetryOnEintr([&] { return ::poll(&ended_fd, 1, PollTimeout(linger_until)); });
    result.exit = poll();
  }
  return result;
}

}  // namespace vantrel
