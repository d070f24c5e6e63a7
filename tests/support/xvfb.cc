#include "support/xvfb.h"

#include <signal.h>
#include <sys/mman.h>

#include <chrono>
#include <thread>

#include "platform/memfd.h"

namespace vantrel::test {

Xvfb::Xvfb(const std::string& geometry, const std::vector<std::string>& more) {
  // Xvfb writes the display number it took, once it accepts clients, to its
  // standard output: an in-memory file here, read until a line is there.
  const UniqueFd announced(memfd_create("xvfb-display", MFD_CLOEXEC));
  if (!announced) return;
  ChildOptions options;
  options.program = "Xvfb";
  options.arguments = {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", geometry};
  options.arguments.insert(options.arguments.end(), more.begin(), more.end());
  options.output = ChildOutput::kDescriptor;
  options.output_fd = announced.get();
  options.errors = ChildErrors::kDiscarded;
  Result<Child> server = Child::Start(options);
  if (!server) return;
  server_ = std::move(*server);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline && !server_->Poll()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    number = ReadFileFromStart(announced.get(), 64).value_or("");
  }
  if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
  if (!server_) return;
  server_->Signal(SIGTERM);
  server_->Wait({});
}

}  // namespace vantrel::test
