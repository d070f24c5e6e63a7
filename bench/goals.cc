// bench_goals: each performance goal of the project measured against the
// least a program could do for the same work, both sides interleaved in one
// run. Started by bench/run, which builds it first; `--markdown` prints the
// README's table, `--quick` a tenth of the repetitions for a first look.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bare_spawn.h"
#include "bench_bus.h"
#include "bus/bus_name.h"
#include "platform/child_process.h"
#include "paste_goal.h"
#include "processes.h"
#include "report.h"
#include "request_memory.h"
#include "samples.h"

namespace vantrel::bench {
namespace {

namespace fs = std::filesystem;

constexpr size_t kKiB = 1024;
constexpr size_t k64MiB = size_t{64} << 20;

size_t g_scale_down = 1;

size_t Repetitions(size_t wanted) { return std::max<size_t>(2, wanted / g_scale_down); }

// Text as a selection holds it, not only ASCII, so the UTF-8 checks do
// their real work.
std::string Text(size_t size) {
  const std::string line = "The quick brown fox jumps over the lazy dog; naïve café, 日本語のテキスト.\n";
  std::string text;
  text.reserve(size);
  while (text.size() + line.size() <= size) text += line;
  text.append(size - text.size(), '.');
  return text;
}

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench: wrong answer: %s\n", what);
    std::abort();
  }
}

Row Runner(size_t size, const char* label, size_t repetitions, const std::string& script) {
  Row row{"the runner: " + std::string(label) + " through the script `cat`",
          "a bare `posix_spawn` with two pipes, room for the answer reserved", "ms", {}, {}, std::nullopt};
  const std::string input = Text(size);
  ChildOptions options;
  options.program = script;
  options.environment.emplace();  // none, as the floor is given
  options.input = ChildInput::kBytes;
  options.input_bytes = input;
  options.expected_output_size = size;
  char* no_environment[] = {nullptr};
  const auto run = [&] {
    Result<Child> child = Child::Start(options);
    return child ? child->Exchange({}).output : std::string();
  };
  Interleave(
      repetitions, Nothing, [&] { Expect(run().size() == size, "runner"); },
      [&] { Expect(BareSpawn(script, input, no_environment).size() == size, "bare spawn"); }, &row.ours,
      &row.floor_samples);
  return row;
}

Row WarmRequest(BenchBus& bus, size_t repetitions) {
  Row row{"a warm request of 1 KiB through the session bus, script a compiled `cat`",
          "a bare `posix_spawn` of that `cat` with two pipes", "ms", {}, {}, 1.10};
  const std::string input = Text(kKiB);
  Expect(bus.Request(input) == input, "warm request");
  Interleave(
      repetitions, Nothing, [&] { Expect(bus.Request(input) == input, "warm request"); },
      [&] { Expect(BareSpawn(bus.script(), input, environ) == input, "bare spawn"); }, &row.ours,
      &row.floor_samples);
  return row;
}

Row ColdRequest(BenchBus& bus, size_t repetitions) {
  Row row{"the first request of 1 KiB, which starts the service",
          "the bus starting a do-nothing sd-bus service, then the bare run of the same `cat`", "ms", {}, {}, 1.25};
  const std::string input = Text(kKiB);
  Interleave(
      repetitions,
      [&] {
        bus.StopService();
        bus.StopDoNothing();
      },
      [&] { Expect(bus.Request(input) == input, "cold request"); },
      [&] {
        bus.StartDoNothing();
        Expect(BareSpawn(bus.script(), input, environ) == input, "bare spawn");
      },
      &row.ours, &row.floor_samples);
  return row;
}

// `cat file | cat >/dev/null`, with the pipe made here rather than by a shell.
void CatPipe(const std::string& file) {
  Result<Pipe> pipe = MakePipe();
  if (!pipe) std::abort();
  const pid_t reader = StartProgram({"/bin/cat", file}, {.stdout_fd = pipe->write_end.get()});
  const pid_t writer = StartProgram({"/bin/cat"}, {.stdin_fd = pipe->read_end.get()});
  pipe->read_end.reset();
  pipe->write_end.reset();
  AwaitSuccess(reader);
  AwaitSuccess(writer);
}

std::vector<std::string> PerformFromFile(const BenchBus& bus) { return {bus.vantrel(), "perform", kTitle}; }

UniqueFd OpenFile(const std::string& path, int flags) {
  UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC, 0600));
  if (!fd) std::abort();
  return fd;
}

Row Payload(BenchBus& bus, const std::string& file, size_t repetitions) {
  Row row{"64 MiB end to end: `vantrel perform` with the selection a file on stdin, answer to /dev/null",
          "`cat file \\| cat >/dev/null`", "ms", {}, {}, 3.0};
  {
    const std::string answer = bus.root() + "/answer";
    const UniqueFd in = OpenFile(file, O_RDONLY), out = OpenFile(answer, O_WRONLY | O_CREAT | O_TRUNC);
    RunProgram(PerformFromFile(bus), {.stdin_fd = in.get(), .stdout_fd = out.get()});
    Expect(fs::file_size(answer) == k64MiB, "64 MiB answer");
    fs::remove(answer);
  }
  Interleave(
      repetitions, Nothing,
      [&] {
        const UniqueFd in = OpenFile(file, O_RDONLY);
        RunProgram(PerformFromFile(bus), {.stdin_fd = in.get()});
      },
      [&] { CatPipe(file); }, &row.ours, &row.floor_samples);
  return row;
}

Row PeakMemory(BenchBus& bus, const std::string& file, size_t repetitions) {
  // The service runs before its memory is watched.
  Expect(bus.Request("start") == "start", "first request");
  Row row{"peak memory of that request: requester, service, script and the memory files between them",
          "the 64 MiB selection itself", "MiB", {}, {}, 2.5};
  for (size_t i = 0; i < repetitions; ++i) {
    RequestMemory memory(bus.ServicePid());
    const UniqueFd in = OpenFile(file, O_RDONLY);
    const pid_t requester = StartProgram(PerformFromFile(bus), {.stdin_fd = in.get()});
    memory.WatchRequester(requester);
    AwaitSuccess(requester);
    row.ours.Add(memory.FinishMiB());
    row.floor_samples.Add(static_cast<double>(k64MiB >> 20));
  }
  return row;
}

// `ours` against `sh -c 'printf %s "$1" | script'`, both given 1 KiB and
// checked to answer it.
Row AgainstShell(Row row, BenchBus& bus, const std::string& input, const std::vector<std::string>& ours,
                 size_t repetitions) {
  const std::vector<std::string> floor = {"/bin/sh", "-c", "printf %s \"$1\" | \"$0\"", bus.script(), input};
  const std::string answer = bus.root() + "/answer";
  for (const auto& argv : {ours, floor}) {
    const UniqueFd out = OpenFile(answer, O_WRONLY | O_CREAT | O_TRUNC);
    RunProgram(argv, {.stdout_fd = out.get()});
    std::ifstream in(answer);
    Expect(std::string(std::istreambuf_iterator<char>(in), {}) == input, row.what.c_str());
  }
  Interleave(
      repetitions, Nothing, [&] { RunProgram(ours); }, [&] { RunProgram(floor); }, &row.ours, &row.floor_samples);
  return row;
}

const char kShellFloor[] = "`sh -c 'printf %s \"$1\" \\| cat'`";

Row PerformText(BenchBus& bus, size_t repetitions) {
  const std::string input = Text(kKiB);
  return AgainstShell({"`vantrel perform --text` with 1 KiB, warm service", kShellFloor, "ms", {}, {}, 1.2}, bus, input,
                      {bus.vantrel(), "perform", kTitle, "--text", input}, repetitions);
}

// What the bus library alone costs a requester: the floor of any command
// that reaches the service through sd-bus.
Row OneRequest(BenchBus& bus, const std::string& bin, size_t repetitions) {
  const std::string input = Text(kKiB);
  return AgainstShell({"the least an sd-bus requester does: one `Request` from C, 1 KiB, warm service", kShellFloor,
                       "ms", {}, {}, std::nullopt},
                      bus, input, {bin + "/bench_one_request", BusNameForPortName(kPortName), kTitle, input},
                      repetitions);
}

std::string BinFolder() { return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin").string(); }

int Main(int argc, char** argv) {
  ReportFormat format = ReportFormat::kText;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (argument == "--markdown") {
      format = ReportFormat::kMarkdown;
    } else if (argument == "--quick") {
      g_scale_down = 10;
    } else {
      std::fprintf(stderr, "usage: bench_goals [--markdown] [--quick] [--only WORDS]\n");
      return 2;
    }
  }
  // As in the service: a child that stops reading must not end us.
  signal(SIGPIPE, SIG_IGN);
  const std::string bin = BinFolder();
  BenchBus bus(bin);
  const std::string file = bus.root() + "/selection";
  std::ofstream(file) << Text(k64MiB);

  std::vector<Row> rows;
  // Each goal is measured only when its label holds `only` (all without it).
  const auto measure = [&rows, &only](const char* label, auto take) {
    if (std::string(label).find(only) == std::string::npos) return;
    Row row = take();
    std::fputs(RowText(row).c_str(), stderr);
    rows.push_back(std::move(row));
  };
  measure("payload", [&] { return Payload(bus, file, Repetitions(10)); });
  measure("memory", [&] { return PeakMemory(bus, file, Repetitions(3)); });
  measure("warm", [&] { return WarmRequest(bus, Repetitions(300)); });
  measure("cold", [&] { return ColdRequest(bus, Repetitions(30)); });
  measure("perform-text", [&] { return PerformText(bus, Repetitions(100)); });
  measure("one-request", [&] { return OneRequest(bus, bin, Repetitions(100)); });
  measure("runner-1k", [&] { return Runner(kKiB, "1 KiB", Repetitions(300), bus.script()); });
  measure("runner-64m", [&] { return Runner(k64MiB, "64 MiB", Repetitions(10), bus.script()); });
  if (std::string("paste").find(only) != std::string::npos) {
    if (std::optional<Row> row = PasteIntoField(bus, Repetitions(30))) {
      std::fputs(RowText(*row).c_str(), stderr);
      rows.push_back(std::move(*row));
    }
  }
  std::fputs(Report(rows, format).c_str(), stdout);
  return 0;
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) { return vantrel::bench::Main(argc, argv); }
