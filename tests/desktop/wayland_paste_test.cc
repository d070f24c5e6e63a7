// The answer in place under GNOME's compositor on Wayland (headless mutter):
// through the paste keystroke that mutter's remote desktop sends, and
// through the accessibility bus, in GTK 3 and Qt 6 fields.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop/wayland_session.h"

namespace vantrel::test {
namespace {

bool PythonCan(const std::string& code) { return RunProcess({"/usr/bin/python3", "-c", code}).exit_status == 0; }

class WaylandPaste : public WaylandTest {
 protected:
  void SetUp() override {
    WaylandTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallService("Upper", "upper", "#!/bin/sh\ntr a-z A-Z\n");
  }
  void NeedGtk3() {
    if (!PythonCan("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk")) {
      GTEST_SKIP() << "needs python3-gi and gir1.2-gtk-3.0 (scripts/setup installs them)";
    }
  }
};

TEST_F(WaylandPaste, Gtk3ThroughMuttersRemoteDesktopKeepsTheClipboard) {
  NeedGtk3();
  ASSERT_EQ(RunProcess({"/bin/sh", "-c", "printf 'copied before' | wl-copy >/dev/null 2>&1"}, SessionOptions())
                .exit_status,
            0);
  ASSERT_TRUE(ShowTextField("gtk3", "hello wayland"));
  const ProcessResult performed = Vantrel({"perform", "Upper", "--selection", "--paste", "--paste-via", "keys"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(WaitForFieldText("HELLO WAYLAND"), "HELLO WAYLAND");
  EXPECT_EQ(ClipboardText(), "copied before");
}

TEST_F(WaylandPaste, Gtk3ThroughTheAccessibilityBus) {
  NeedGtk3();
  ASSERT_EQ(RunProcess({"/bin/sh", "-c", "printf 'copied before' | wl-copy >/dev/null 2>&1"}, SessionOptions())
                .exit_status,
            0);
  ASSERT_TRUE(ShowTextField("gtk3", "grüße aus gtk"));
  const ProcessResult performed =
      Vantrel({"perform", "Upper", "--selection", "--paste", "--paste-via", "accessibility"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(WaitForFieldText("GRüßE AUS GTK"), "GRüßE AUS GTK");
  EXPECT_EQ(ClipboardText(), "copied before");
}

TEST_F(WaylandPaste, Qt6ThroughTheAccessibilityBus) {
  if (!PythonCan("import PyQt6.QtWidgets")) GTEST_SKIP() << "needs python3-pyqt6 (scripts/setup installs it)";
  // Qt counts in UTF-16 units: a character outside the first plane counts twice.
  ASSERT_TRUE(ShowTextField("qt6", "qt \xf0\x9f\x98\x80 field"));
  // Qt's accessibility bridge announces the window some time after it has
  // the focus (seconds on a busy machine); until then nothing selected can be
  // found, and a request that finds nothing changes nothing.
  ProcessResult performed;
  for (int attempt = 0; attempt < 40; ++attempt) {
    performed = Vantrel({"perform", "Upper", "--selection", "--paste", "--paste-via", "accessibility", "--no-notify"});
    if (performed.exit_status != 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(WaitForFieldText("QT \xf0\x9f\x98\x80 FIELD"), "QT \xf0\x9f\x98\x80 FIELD");
}

}  // namespace
}  // namespace vantrel::test
