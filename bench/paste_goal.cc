#include "paste_goal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/fd_io.h"
#include "platform/unique_fd.h"
#include "processes.h"
#include "samples.h"

namespace vantrel::bench {
namespace {

constexpr char kText[] = "hello world";
constexpr char kAnswer[] = "HELLO WORLD";

// What a program prints on a pipe, line by line as it comes.
class Lines {
 public:
  // `give_up` stops what the row started, before the benchmark aborts.
  Lines(UniqueFd fd, std::function<void()> give_up) : fd_(std::move(fd)), give_up_(std::move(give_up)) {}

  // Waits up to 20 s for the line `wanted`, passing over the others; gives
  // up and aborts when it does not come.
  void WaitFor(const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line == wanted) return;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{fd_.get(), POLLIN, 0};
      char piece[4096];
      ssize_t n = 0;
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
          (n = read(fd_.get(), piece, sizeof piece)) <= 0) {
        std::fprintf(stderr, "bench: the field never showed \"%s\"\n", wanted.c_str());
        give_up_();
        std::abort();
      }
      buffer_.append(piece, static_cast<size_t>(n));
    }
  }

 private:
  UniqueFd fd_;
  std::function<void()> give_up_;
  std::string buffer_;
};

bool Usable(const char* program) { return access(program, X_OK) == 0; }

// Xvfb on a display it picks; sets DISPLAY for everything started after it.
pid_t StartXvfb() {
  Result<Pipe> announced = MakePipe();
  if (!announced) std::abort();
  const pid_t server = StartProgram({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                     "1280x1024x24"},
                                    {.stdout_fd = announced->write_end.get(), .stderr_fd = -1});
  announced->write_end.reset();
  std::string number;
  char c = 0;
  while (read(announced->read_end.get(), &c, 1) == 1 && c != '\n') number += c;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  return server;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

std::optional<Row> PasteIntoField(BenchBus& bus, size_t repetitions) {
  for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/xclip", "/usr/bin/xdotool", "/usr/bin/python3"}) {
    if (!Usable(program)) {
      std::fprintf(stderr, "bench: the paste row needs %s (scripts/setup --test installs it)\n", program);
      return std::nullopt;
    }
  }
  const pid_t x_server = StartXvfb();
  const std::string script = bus.root() + "/upper.sh";
  {
    const UniqueFd file(open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
    if (!file || !WriteAll(file.get(), "#!/bin/sh\ntr a-z A-Z\n")) std::abort();
  }
  RunProgram({bus.vantrel(), "create", script, "--title", "Upper"});

  Result<Pipe> printed = MakePipe();
  if (!printed) std::abort();
  const pid_t field =
      StartProgram({"/usr/bin/python3", std::string(VANTREL_SOURCE_DIR) + "/tests/desktop/apps/text_field.py", "gtk3",
                    kText, "again"},
                   {.stdout_fd = printed->write_end.get(), .stderr_fd = -1});
  printed->write_end.reset();
  Lines lines(std::move(printed->read_end), [&] {
    Stop(field);
    Stop(x_server);
  });
  RunProgram({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Field$", "windowfocus", "--sync"});
  lines.WaitFor("focused");

  const std::vector<std::string> ours = {bus.vantrel(), "perform", "Upper", "--selection", "--paste"};
  const std::vector<std::string> chain = {
      "/bin/sh", "-c", "xclip -o -selection primary | \"$0\" | xclip -i -selection clipboard; xdotool key ctrl+v",
      script};
  Row row{"`vantrel perform --selection --paste` into a GTK field under Xvfb, from its start to the text changing",
          "`xclip -o -selection primary \\| script \\| xclip -i -selection clipboard; xdotool key ctrl+v`", "ms", {},
          {}, 1.25};
  // Each side ends once the field shows the answer; the program may still
  // be putting the clipboard back, and is awaited before the next run.
  pid_t running = -1;
  const auto prepare = [&] {
    if (running < 0) return;
    AwaitSuccess(running);
    running = -1;
    lines.WaitFor("ready");
  };
  const auto paste = [&](const std::vector<std::string>& argv) {
    return [&, argv] {
      running = StartProgram(argv, {.stderr_fd = -1});
      lines.WaitFor(kAnswer);
    };
  };
  // The service started, and both sides once, before anything is counted.
  for (const auto& argv : {ours, chain}) {
    paste(argv)();
    prepare();
  }
  Interleave(repetitions, prepare, paste(ours), paste(chain), &row.ours, &row.floor_samples);
  prepare();
  Stop(field);
  Stop(x_server);
  return row;
}

}  // namespace vantrel::bench
