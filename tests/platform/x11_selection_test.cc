// Selections read and owned in this process, against a real X server and
// xclip on the other side; a text of a megabyte goes in INCR pieces.
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "platform/x11_selection.h"
#include "support/test_support.h"
#include "support/x_session.h"

namespace vantrel::test {
namespace {

using std::chrono::steady_clock;

class X11Selection : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xclip", X_OK) != 0) {
      GTEST_SKIP() << "needs Xvfb and xclip (scripts/setup installs them)";
    }
    ASSERT_FALSE(x_.display().empty());
    std::string error;
    std::optional<X11Display> opened = X11Display::Open(&error);
    ASSERT_TRUE(opened) << error;
    display_.emplace(std::move(*opened));
  }
  ProcessResult Xclip(std::vector<std::string> arguments, const std::optional<std::string>& input = std::nullopt) {
    // In the background xclip keeps serving: its output must not hold our pipes.
    std::string command = "xclip";
    for (const std::string& argument : arguments) command += " " + argument;
    RunOptions options;
    options.input = input;
    return RunProcess({"/bin/sh", "-c", input ? command + " >/dev/null 2>&1" : command}, options);
  }

  // xclip takes the selection in its background process, some time after
  // its foreground one ended: what it holds once it holds it.
  SelectionReading ReadOnceOwned(xcb_atom_t selection) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    SelectionReading read;
    do {
      read = ReadSelectionText(*display_, selection, deadline);
    } while (read.problem == SelectionProblem::kNoOwner && steady_clock::now() < deadline);
    return read;
  }

  // Lines of mixed text, past the size that goes whole.
  static std::string LargeText() {
    std::string text;
    while (text.size() < (1 << 20)) text += "line " + std::to_string(text.size()) + " \xc3\xa9t\xc3\xa9\n";
    return text;
  }

  XSession x_;
  std::optional<X11Display> display_;
};

TEST_F(X11Selection, ReadsWhatAnotherClientHolds) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(20);
  EXPECT_EQ(ReadSelectionText(*display_, XCB_ATOM_PRIMARY, deadline).problem, SelectionProblem::kNoOwner);

  ASSERT_EQ(Xclip({"-selection", "primary", "-in"}, "short \xe2\x82\xac").exit_status, 0);
  EXPECT_EQ(ReadOnceOwned(XCB_ATOM_PRIMARY).text, "short \xe2\x82\xac");

  const std::string large = LargeText();
  ASSERT_EQ(Xclip({"-selection", "clipboard", "-in"}, large).exit_status, 0);
  const SelectionReading read = ReadOnceOwned(display_->Atom("CLIPBOARD"));
  ASSERT_TRUE(read.text);
  EXPECT_EQ(read.text->size(), large.size());
  EXPECT_TRUE(*read.text == large);
}

TEST_F(X11Selection, ServesWhatItOwnsToAnotherClient) {
  for (const std::string& text : {std::string("small \xc3\xa9"), LargeText()}) {
    SCOPED_TRACE(text.size());
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    std::optional<SelectionOffer> offer = SelectionOffer::Take(*display_, display_->Atom("CLIPBOARD"), text, deadline);
    ASSERT_TRUE(offer);
    std::future<ProcessResult> reader =
        std::async(std::launch::async, [this] { return Xclip({"-selection", "clipboard", "-out"}); });
    EXPECT_EQ(offer->ServeUntil(deadline, std::nullopt), SelectionOffer::Served::kToClient);
    const ProcessResult read = reader.get();
    EXPECT_EQ(read.out.size(), text.size());
    EXPECT_TRUE(read.out == text);
  }

  // Another client taking the selection ends the offer.
  const auto deadline = steady_clock::now() + std::chrono::seconds(20);
  std::optional<SelectionOffer> offer = SelectionOffer::Take(*display_, XCB_ATOM_PRIMARY, "mine", deadline);
  ASSERT_TRUE(offer);
  ASSERT_EQ(Xclip({"-selection", "primary", "-in"}, "theirs").exit_status, 0);
  EXPECT_EQ(offer->ServeUntil(deadline, std::nullopt), SelectionOffer::Served::kLost);
}

}  // namespace
}  // namespace vantrel::test
