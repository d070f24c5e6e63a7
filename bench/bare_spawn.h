// The least a caller could do to run a program on some bytes with
// posix_spawn and two pipes: the baseline the benchmarks compare against.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/payload_memory.h"
#include "platform/unique_fd.h"

namespace vantrel::bench {

// The plain way: spawn with both pipes, feed and drain with poll, wait. The
// answer's room is reserved up front for as many bytes as the input, on huge
// pages, as a careful runner does: the floor pays no more for fresh memory
// than the least it must.
inline std::string BareSpawn(const std::string& program, std::string_view input, char** envp) {
  std::optional<Pipe> in = MakePipe(), out = MakePipe();
  if (!in || !out) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in->read_end.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out->write_end.get(), 1);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  in->read_end.reset();
  out->write_end.reset();
  fcntl(in->write_end.get(), F_SETFL, O_NONBLOCK);

  std::string output;
  ReserveForPayload(output, input.size());
  char buffer[65536];
  size_t written = 0;
  if (input.empty()) in->write_end.reset();
  for (;;) {
    pollfd fds[2] = {{out->read_end.get(), POLLIN, 0}, {in->write_end.get(), POLLOUT, 0}};
    poll(fds, in->write_end ? 2 : 1, -1);
    if (in->write_end && fds[1].revents != 0) {
      const ssize_t w = write(in->write_end.get(), input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if ((w < 0 && errno != EAGAIN) || written == input.size()) in->write_end.reset();
    }
    if (fds[0].revents == 0) continue;
    const ssize_t r = read(out->read_end.get(), buffer, sizeof buffer);
    if (r <= 0) break;
    output.append(buffer, static_cast<size_t>(r));
  }
  waitpid(pid, nullptr, 0);
  return output;
}

}  // namespace vantrel::bench
