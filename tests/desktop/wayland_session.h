// A GNOME-like Wayland session of the test's own: headless mutter on the
// test's bus, a remote-desktop session of ours holding the seat's keyboard
// (without one mutter gives no window the focus), and an accessibility bus.
// Everything started is stopped, by its process id, at the end.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bus/services_fixture.h"
#include "platform/child_process.h"
#include "platform/sd_bus_handles.h"

namespace vantrel::test {

class WaylandTest : public ServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs and registers a service that runs `script` for text.
  void InstallService(const std::string& title, const std::string& port_name, const std::string& script);

  // The environment of a program in this session (no X display).
  RunOptions SessionOptions() const;
  ProcessResult Vantrel(std::vector<std::string> arguments);

  // tests/desktop/apps/text_field.py with `toolkit` ("gtk3", "qt6") showing
  // `text`, all of it selected, focused. false when it did not get there.
  bool ShowTextField(const std::string& toolkit, const std::string& text);
  // Waits until the field holds `text`; what it holds last.
  std::string WaitForFieldText(const std::string& text);
  // The clipboard's text, by wl-paste.
  std::string ClipboardText();

  std::map<std::string, std::string> environment_;
  std::string runtime_;

 private:
  std::optional<Child> Start(const std::string& program, const std::vector<std::string>& arguments,
                             int output_fd = -1);
  void Stop(std::optional<Child>& child);
  std::vector<std::string> FieldLines();

  std::optional<Child> mutter_;
  std::optional<Child> accessibility_bus_;
  std::optional<Child> field_;
  SdBus keyboard_holder_;  // our remote-desktop session lives as long as this connection
  std::string field_output_;
};

}  // namespace vantrel::test
