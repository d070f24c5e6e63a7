// The least a caller could do to run a program on some bytes with
// posix_spawn and two pipes: the baseline the benchmarks compare against.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/fd_io.h"
#include "platform/payload_memory.h"
#include "platform/unique_fd.h"

namespace vantrel::bench {

// What fits in a pipe's buffer is written before reading, with no second
// thread; more is written by a thread while this one reads, so that neither
// side stalls. Then the answer is read to its end and the child waited for.
// The answer's room is reserved up front for as many bytes as the input, on
// huge pages, as a careful runner does: the floor pays no more for fresh
// memory than the least it must.
inline std::string BareSpawn(const std::string& program, std::string_view input, char** envp) {
  constexpr size_t kPipeBuffer = 64 * 1024;
  Result<Pipe> in = MakePipe(), out = MakePipe();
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

  std::thread writer;
  if (input.size() <= kPipeBuffer) {
    if (!WriteAll(in->write_end.get(), input)) std::abort();
    in->write_end.reset();
  } else {
    writer = std::thread([&] {
      if (!WriteAll(in->write_end.get(), input)) std::abort();
      in->write_end.reset();
    });
  }
  std::string output;
  ReserveForPayload(output, input.size());
  char buffer[65536];
  for (;;) {
    const ssize_t r = read(out->read_end.get(), buffer, sizeof buffer);
    if (r <= 0) break;
    output.append(buffer, static_cast<size_t>(r));
  }
  if (writer.joinable()) writer.join();
  waitpid(pid, nullptr, 0);
  return output;
}

}  // namespace vantrel::bench
