// A private X server for tests: Xvfb on a display number it picks itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace vantrel::test {

class Xvfb {
 public:
  // Starts it with one screen of `geometry` ("WxHxDEPTH") and `more`
  // arguments (say "-extension", "XTEST" to leave one out), and waits up to
  // 20 s until it accepts clients.
  explicit Xvfb(const std::string& geometry, const std::vector<std::string>& more = {});
  ~Xvfb();  // stops it and collects it
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N"; empty when the server could not be started.
  const std::string& display() const { return display_; }

 private:
  std::optional<Child> server_;
  std::string display_;
};

}  // namespace vantrel::test
