#include "desktop/wayland_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/session_bus.h"
#include "platform/unique_fd.h"

namespace vantrel::test {
namespace {

using std::chrono::steady_clock;

constexpr char kWaylandDisplay[] = "vantrel-test";
constexpr char kRemoteDesktop[] = "org.gnome.Mutter.RemoteDesktop";

// Waits up to 20 s for `ready`; whether it came.
template <typename Ready>
bool WaitFor(Ready ready) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

void WaylandTest::SetUp() {
  if (access("/usr/bin/mutter", X_OK) != 0 || access("/usr/bin/wl-paste", X_OK) != 0) {
    GTEST_SKIP() << "needs mutter and wl-clipboard (scripts/setup installs them)";
  }
  runtime_ = dir_ / "runtime";
  ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
  environment_ = bus_.environment();
  environment_["XDG_RUNTIME_DIR"] = runtime_;
  environment_["XDG_DATA_DIRS"] = environment_["XDG_DATA_DIRS"] + ":/usr/local/share:/usr/share";
  environment_["WAYLAND_DISPLAY"] = kWaylandDisplay;
  environment_["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  environment_["GDK_BACKEND"] = "wayland";
  environment_["QT_QPA_PLATFORM"] = "wayland";
  environment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";

  mutter_ = Start("/usr/bin/mutter", {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800",
                                      std::string("--wayland-display=") + kWaylandDisplay});
  ASSERT_TRUE(mutter_);
  sd_bus* raw = nullptr;
  ASSERT_GE(sd_bus_open_user(&raw), 0);
  keyboard_holder_.reset(raw);
  ASSERT_TRUE(WaitFor([&] { return NameHasOwner(keyboard_holder_.get(), kRemoteDesktop); })) << "mutter did not start";

  // A key pressed through a session of our own gives the seat its keyboard.
  sd_bus_message* reply = nullptr;
  ASSERT_GE(sd_bus_call_method(keyboard_holder_.get(), kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                               kRemoteDesktop, "CreateSession", nullptr, &reply, ""),
            0);
  const SdBusMessage created(reply);
  const char* session = nullptr;
  ASSERT_GE(sd_bus_message_read(created.get(), "o", &session), 0);
  const std::string path = session;
  const char* interface = "org.gnome.Mutter.RemoteDesktop.Session";
  ASSERT_GE(sd_bus_call_method(keyboard_holder_.get(), kRemoteDesktop, path.c_str(), interface, "Start", nullptr,
                               nullptr, ""),
            0);
  for (const int pressed : {1, 0}) {
    ASSERT_GE(sd_bus_call_method(keyboard_holder_.get(), kRemoteDesktop, path.c_str(), interface,
                                 "NotifyKeyboardKeysym", nullptr, nullptr, "ub", uint32_t{0xffe1}, pressed),
              0);
  }

  if (access("/usr/libexec/at-spi-bus-launcher", X_OK) == 0) {
    accessibility_bus_ = Start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
    ASSERT_TRUE(WaitFor([&] { return NameHasOwner(keyboard_holder_.get(), "org.a11y.Bus"); }));
  }
}

void WaylandTest::TearDown() {
  Stop(field_);
  Stop(accessibility_bus_);
  keyboard_holder_.reset();
  Stop(mutter_);
}

std::optional<Child> WaylandTest::Start(const std::string& program, const std::vector<std::string>& arguments,
                                        int output_fd) {
  ChildOptions options;
  options.program = program;
  options.arguments = arguments;
  options.environment = environment_;
  options.output = output_fd >= 0 ? ChildOutput::kDescriptor : ChildOutput::kDiscarded;
  options.output_fd = output_fd;
  options.errors = ChildErrors::kDiscarded;
  // Its own group, so that what it starts in turn (the accessibility bus's
  // daemon and registry) is stopped with it.
  options.group = ProcessGroup::kOwn;
  Result<Child> child = Child::Start(options);
  if (!child) return std::nullopt;
  return std::move(*child);
}

void WaylandTest::Stop(std::optional<Child>& child) {
  if (!child) return;
  child->Signal(SIGTERM);
  StopConditions stop;
  stop.deadline = steady_clock::now() + std::chrono::seconds(5);
  child->Wait(stop);
  child.reset();
}

void WaylandTest::InstallService(const std::string& title, const std::string& port_name, const std::string& script) {
  ServiceSpec setup = NamedSpec(title, port_name, script);
  setup.executable_name = port_name;
  ASSERT_EQ(Register(Install(setup)).exit_status, 0);
}

RunOptions WaylandTest::SessionOptions() const {
  RunOptions options;
  options.set_environment = environment_;
  options.unset_environment = {"DISPLAY"};
  return options;
}

ProcessResult WaylandTest::Vantrel(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), std::string(VANTREL_BIN_DIR) + "/vantrel");
  return RunProcess(arguments, SessionOptions());
}

bool WaylandTest::ShowTextField(const std::string& toolkit, const std::string& text) {
  field_output_ = dir_ / "field.out";
  const UniqueFd output(open(field_output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  field_ = Start("/usr/bin/python3",
                 {std::string(VANTREL_SOURCE_DIR) + "/tests/desktop/apps/text_field.py", toolkit, text}, output.get());
  return field_ && WaitFor([&] {
           const std::vector<std::string> lines = FieldLines();
           return !lines.empty() && lines.back() == "focused";
         });
}

std::vector<std::string> WaylandTest::FieldLines() {
  std::vector<std::string> lines;
  const std::string printed = ReadFile(field_output_);
  for (size_t start = 0; start < printed.size();) {
    const size_t end = printed.find('\n', start);
    if (end == std::string::npos) break;
    lines.push_back(printed.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string WaylandTest::WaitForFieldText(const std::string& text) {
  std::string last;
  WaitFor([&] {
    for (const std::string& line : FieldLines()) {
      if (line != "focused") last = line;
    }
    return last == text;
  });
  return last;
}

std::string WaylandTest::ClipboardText() {
  return RunProcess({"/usr/bin/wl-paste", "--no-newline"}, SessionOptions()).out;
}

}  // namespace vantrel::test
