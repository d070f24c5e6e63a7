// RunTask against the least a caller could do with posix_spawn and two pipes
// for the same program and bytes: what the runner's care (signal reset,
// descriptor hygiene, deferred reaping) costs per call.
//
//   build/bench/task_bench            all cases
//   bench/task_memory.sh build        peak memory of the 64 MiB case
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/task.h"
#include "bare_spawn.h"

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
  char* no_environment[] = {nullptr};  // as RunTask is given here
  const std::string program = Program(name), input(size, 'x');
  for (auto _ : state) Check(state, bench::BareSpawn(program, input, no_environment), input);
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
