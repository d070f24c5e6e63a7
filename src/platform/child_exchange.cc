// The one poll loop over a child's pipes: input written while the outputs
// are read, so that neither side can stall the other.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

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

// Reads what `fd` has now. Returns false at end of file or on an error,
// which ends the stream just as its end does.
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

// Moves up to `most` bytes the pipe `fd` holds now into the file `to` in
// the kernel. How many (0: nothing there yet), nullopt at end of file, or
// splice's error.
Result<std::optional<size_t>> MoveSome(int fd, int to, size_t most) {
  const ssize_t n = RetryOnEintr([&] { return splice(fd, nullptr, to, nullptr, most, SPLICE_F_MOVE | SPLICE_F_NONBLOCK); });
  if (n < 0 && errno == EAGAIN) return std::optional<size_t>(0);
  if (n < 0) return SystemError::FromErrno("splice");
  if (n == 0) return std::optional<size_t>();
  return std::optional<size_t>(static_cast<size_t>(n));
}

// Runs `call`, a write into a pipe, so that a reader gone makes it fail with
// EPIPE, never a SIGPIPE that would end this process, whatever its
// disposition is.
template <typename Call>
ssize_t WithoutSigpipe(Call call) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  const ssize_t n = RetryOnEintr(call);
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

ssize_t WriteQuietly(int fd, const char* data, size_t size) {
  return WithoutSigpipe([&] { return write(fd, data, size); });
}

// Moves bytes [from, size) of the file `file` into the pipe `to`, as much as
// fits now, in the kernel.
ssize_t MoveRangeQuietly(int file, size_t from, int to, size_t size) {
  loff_t offset = static_cast<loff_t>(from);
  const size_t most = std::min(size - from, kMoveChunk);
  return WithoutSigpipe([&] { return splice(file, &offset, to, nullptr, most, SPLICE_F_NONBLOCK); });
}

}  // namespace

bool Child::ReadErrors(char* buffer, std::string* tail) {
  std::string_view got;
  if (!ReadSome(from_stderr_.get(), buffer, &got)) return false;
  if (tail != nullptr) AppendToTail(*tail, got, error_tail_limit_);
  if (error_echo_ == ErrorEcho::kToOurStderr && !got.empty()) {
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, got.data(), got.size());
  }
  return !got.empty();
}

Exchanged Child::Exchange(const StopConditions& stop) {
  using std::chrono::steady_clock;
  Exchanged result;
  if (output_file_ < 0) ReserveForPayload(result.output, std::min(expected_output_size_, output_limit_));
  if (written_ == input_size_) to_child_.reset();
  // Non-blocking: a write takes what fits, and a pipe that a grandchild
  // keeps open can be emptied without waiting on it.
  for (const UniqueFd* fd : {&to_child_, &from_stdout_, &from_stderr_}) {
    if (*fd) fcntl(fd->get(), F_SETFL, O_NONBLOCK);
  }
  std::optional<steady_clock::time_point> linger_until;
  // On the stack: a fresh heap block per call would cost its page faults
  // again each time, which is most of a small exchange.
  char buffer[kReadChunk];
  // The rest of stdout once it went past the limit: the child is told by
  // EPIPE (or SIGPIPE) on its next write, as a reader that stopped tells it.
  auto cut_output = [&] {
    result.output_cut = true;
    from_stdout_.reset();
  };
  auto read_output = [&] {
    if (output_file_ >= 0) {
      const size_t room = output_limit_ - output_taken_;
      if (room == 0) {
        std::string_view got;
        if (!ReadSome(from_stdout_.get(), buffer, &got)) {
          from_stdout_.reset();
        } else if (!got.empty()) {
          cut_output();
        }
        return;
      }
      const Result<std::optional<size_t>> moved =
          MoveSome(from_stdout_.get(), output_file_, std::min(room, kMoveChunk));
      if (!moved) result.output_error = moved.error();
      if (!moved || !*moved) {
        from_stdout_.reset();
      } else {
        output_taken_ += **moved;
      }
      return;
    }
    std::string_view got;
    if (!ReadSome(from_stdout_.get(), buffer, &got)) {
      from_stdout_.reset();
      return;
    }
    const size_t room = output_limit_ - result.output.size();
    result.output.append(got.substr(0, room));
    if (got.size() > room) cut_output();
  };

  // Slots in the poll set; -1 when absent this round.
  enum Slot { kStdout, kStderr, kStdin, kCancel, kEnded, kSlots };
  for (;;) {
    // A kept stderr tail is whole only once the child has ended.
    if (!to_child_ && !from_stdout_ && (!drains_errors_ || exit_)) break;
    // Whatever still holds the pipes after the child's exit (a helper it
    // started in the background) does not hold the answer.
    if (exit_ && !linger_until) linger_until = steady_clock::now() + kOutputLinger;
    if (linger_until && PollTimeout(linger_until) == 0) break;
    const int timeout = PollTimeout(stop.deadline);
    if (timeout == 0) {
      result.stopped = Stopped::kDeadlinePassed;
      break;
    }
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
    add(kEnded, exit_ ? -1 : pidfd_.get(), POLLIN);
    auto ready = [&](Slot slot) { return slot_of[slot] >= 0 && fds[slot_of[slot]].revents != 0; };

    int wait = timeout;
    if (linger_until) wait = std::min(PollTimeout(linger_until), timeout < 0 ? 1 << 30 : timeout);
    if (RetryOnEintr([&] { return ::poll(fds, count, wait); }) < 0) break;
    if (ready(kCancel) && stop.should_stop && stop.should_stop()) {
      result.stopped = Stopped::kCancelled;
      break;
    }
    if (ready(kStdin)) {
      const ssize_t n = input_file_ >= 0 ? MoveRangeQuietly(input_file_, written_, to_child_.get(), input_size_)
                                         : WriteQuietly(to_child_.get(), input_.data() + written_, input_size_ - written_);
      if (n > 0) written_ += static_cast<size_t>(n);
      // EPIPE: the child stopped reading, and the rest is not wanted; 0 from
      // a file: it is shorter now than its size said.
      if ((n < 0 && errno != EAGAIN) || n == 0 || written_ == input_size_) to_child_.reset();
    }
    if (ready(kStdout)) read_output();
    if (ready(kStderr) && !ReadErrors(buffer, &result.error_tail)) from_stderr_.reset();
    if (ready(kEnded)) {
      Collect(0);
      // What the child wrote before it ended is in the pipe already; what
      // is written later comes from others, whose end is not waited for.
      while (from_stderr_ && ReadErrors(buffer, &result.error_tail)) {
      }
      from_stderr_.reset();
    }
  }
  if (result.stopped == Stopped::kDeadlinePassed && stop.at_deadline == AtDeadline::kReturn) {
    result.exit = Poll();
    return result;
  }
  if (result.stopped != Stopped::kNo) StopNow(&result.error_tail);
  to_child_.reset();
  from_stdout_.reset();
  from_stderr_.reset();
  result.exit = Poll();
  // The tail is trimmed in batches as it grows; the last bytes are its bound.
  if (result.error_tail.size() > error_tail_limit_) {
    result.error_tail.erase(0, result.error_tail.size() - error_tail_limit_);
  }
  return result;
}

}  // namespace vantrel
