// What the desktop tests share: a bus and an X server of their own, services
// installed on that bus, and vantrel and the X tools run against both.
#pragma once

#include <future>
#include <string>
#include <vector>

#include "support/x_session.h"
#include "bus/services_fixture.h"

namespace vantrel::test {

class DesktopTest : public ServicesTest {
 protected:
  void SetUp() override;

  // Installs and registers a service that runs `script` for text.
  void InstallService(const std::string& title, const std::string& port_name, const std::string& script,
                      Types send_types = Types::kString);
  // Runs `argv` with this bus and this display (no Wayland).
  ProcessResult OnDisplay(std::vector<std::string> argv, const std::optional<std::string>& input = std::nullopt);
  std::future<ProcessResult> StartOnDisplay(std::vector<std::string> argv,
                                            const std::optional<std::string>& input = std::nullopt);
  ProcessResult VantrelOnDisplay(std::vector<std::string> arguments,
                                 const std::optional<std::string>& input = std::nullopt);

  // The X clipboard's text, and setting it (xclip stays to serve it).
  std::string ClipboardText();
  void SetClipboardText(const std::string& text);

  // A GTK text field (zenity's entry) holding `text`, shown and focused with
  // all of its text selected; its future holds what the field held when
  // Return ended it.
  std::future<ProcessResult> ShowTextField(const std::string& text, std::string* window);

  XSession x_;
};

}  // namespace vantrel::test
