// RunTask against the least a caller could do with posix_spawn and two pipes
// for the same program and bytes: what the runner's care (signal reset,
// descriptor hygiene, deferred reaping) costs per call.
//
//   build/bench/task_bench            all cases
//   bench/task_memory.sh build        peak memory of the 64 MiB case
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/task.h"
#include "platform/unique_fd.h"

namespace vantrel {
namespace {

std::string Program(const std::string& name) {
  if (name == "cat") return "/bin/cat";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) std::abort();
  const std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

// The plain way: spawn with both pipes, feed and drain with poll, wait.
std::string BareSpawn(const std::string& program, const std::string& input) {
  std::optional<Pipe> in = MakePipe(), out = MakePipe();
  if (!in || !out) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in->read_end.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out->write_end.get(), 1);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  char* no_environment[] = {nullptr};
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, no_environment) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  in->read_end.reset();
  out->write_end.reset();
  fcntl(in->write_end.get(), F_SETFL, O_NONBLOCK);

  std::string output;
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

void Check(benchmark::State& state, const std::string& output, std::string_view input) {
  if (output.size() != input.size()) state.SkipWithError("short answer");
}

void BM_RunTask(benchmark::State& state, const char* name, size_t size) {
  const std::string input(size, 'x');
  const TaskSpec task{Program(name), {}, input};
  for (auto _ : state) Check(state, RunTask(task), *task.input);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_BareSpawn(benchmark::State& state, const char* name, size_t size) {
  const std::string program = Program(name), input(size, 'x');
  for (auto _ : state) Check(state, BareSpawn(program, input), input);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

constexpr size_t kKiB = 1024;
constexpr size_t k64MiB = 64 << 20;

BENCHMARK_CAPTURE(BM_RunTask, cat_1KiB, "cat", kKiB)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareSpawn, cat_1KiB, "cat", kKiB)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunTask, static_1KiB, "task_echo_static", kKiB)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareSpawn, static_1KiB, "task_echo_static", kKiB)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunTask, cat_64MiB, "cat", k64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareSpawn, cat_64MiB, "cat", k64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  // As in the service: a child that stops reading must not kill us.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
