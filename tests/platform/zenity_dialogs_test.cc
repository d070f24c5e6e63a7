// The real zenity windows under a private Xvfb, answered with xdotool.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/alert.h"
#include "platform/user_notification.h"
#include "platform/zenity.h"
#include "support/test_support.h"
#include "support/x_session.h"

namespace vantrel::test {
namespace {

constexpr char kHeader[] = "The service \"Shout\" can't determine which script to use. Please select one.";
constexpr char kHeaderRegex[] = "can't determine which script";
constexpr CFOptionFlags kPromptFlags = kCFUserNotificationStopAlertLevel | kCFUserNotificationUseRadioButtonsFlag |
                                       CFUserNotificationCheckBoxChecked(0);

// Sets (or, with nullopt, unsets) one variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedEnv() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Names of this process's children, zombies included.
std::vector<std::string> ChildNames() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return names;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
    for (pid_t pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
  }
  closedir(tasks);
  return names;
}

bool ZenityIsRunning() {
  for (const auto& name : ChildNames()) {
    if (name == "zenity") return true;
  }
  return false;
}

// The dictionary the choice prompt gives, with paths zenity's markup would
// trip over and file names that look like its options.
plist::Dictionary PromptDictionary() {
  return {
      {kCFUserNotificationAlertHeaderKey, kHeader},
      {kCFUserNotificationAlertMessageKey,
       "Since you've moved or duplicated the script since creating the service, the service cannot be sure which "
       "script to use.\n\nScript A is located at:\n/tmp/R&D <old>/--help\nScript B is located at:\n/tmp/C:\\new/-x"},
      {kCFUserNotificationCheckBoxTitlesKey, plist::Array{"--help", "-x"}},
      {kCFUserNotificationDefaultButtonTitleKey, "Pick Script"},
      {kCFUserNotificationAlternateButtonTitleKey, "Cancel"},
  };
}

TEST(ZenityWithoutDisplayTest, NothingIsShownAndOneLineSaysWhy) {
  struct Missing {
    std::optional<std::string> display;
    std::optional<std::string> path;
    std::string line;
  };
  for (const Missing& missing : {
           Missing{std::nullopt, std::nullopt, "Cannot show a dialog: neither DISPLAY nor WAYLAND_DISPLAY is set"},
           Missing{":99", "/nonexistent:relative/bin", "Cannot show a dialog: zenity is not on the PATH"},
       }) {
    SCOPED_TRACE(missing.line);
    ScopedEnv display("DISPLAY", missing.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    std::optional<ScopedEnv> path;
    if (missing.path) path.emplace("PATH", missing.path);

    testing::internal::CaptureStderr();
    EXPECT_EQ(NewZenityUserNotificationCenter()->Create(600, kPromptFlags, PromptDictionary()), nullptr);
    NewZenityAlert()->runModal({"Shout", "The script is gone.", "Recreate it.", "OK"}, {});
    EXPECT_EQ(LogMessages(testing::internal::GetCapturedStderr()), (std::vector<std::string>{missing.line, missing.line}));
  }
}

TEST(ZenityMarkupTest, EscapesWhatPangoAndTheBackslashPassWouldEat) {
  EXPECT_EQ(zenity::EscapeMarkup("/tmp/R&D <old>/C:\\new\\n \"q\" 'a'"),
            "/tmp/R&amp;D &lt;old&gt;/C:\\\\new\\\\n \"q\" 'a'");
}

class ZenityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new XSession(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(session_->display().empty()) << "Xvfb could not be started"; }
  void TearDown() override { EXPECT_FALSE(ZenityIsRunning()) << "a zenity was left behind"; }

  static XSession* session_;
};
XSession* ZenityTest::session_ = nullptr;

TEST_F(ZenityTest, TheListAnswersWithTheResponseWordOfTheButtonAndRow) {
  struct Answer {
    const char* what;
    void (*act)(const std::string& window);
    CFOptionFlags response;
  };
  for (const Answer& answer : {
           Answer{"Pick Script as shown", PressPickScript,
                  kCFUserNotificationDefaultResponse | CFUserNotificationCheckBoxChecked(0)},
           Answer{"a click on the second row, then Pick Script",
                  [](const std::string& window) {
                    ClickSecondRow(window);
                    PressPickScript(window);
                  },
                  kCFUserNotificationDefaultResponse | CFUserNotificationCheckBoxChecked(1)},
           Answer{"Cancel", PressCancel, kCFUserNotificationAlternateResponse},
       }) {
    SCOPED_TRACE(answer.what);
    auto center = NewZenityUserNotificationCenter();
    auto notification = center->Create(600, kPromptFlags, PromptDictionary());
    ASSERT_NE(notification, nullptr);
    const std::string window = WaitForWindow(kHeaderRegex);
    ASSERT_FALSE(window.empty()) << "no window came";
    answer.act(window);
    EXPECT_EQ(notification->ReceiveResponse(30, {}), answer.response);
  }
}

TEST_F(ZenityTest, UnansweredUntilItsTimeOutIsTheCancelResponse) {
  auto notification = NewZenityUserNotificationCenter()->Create(1, kPromptFlags, PromptDictionary());
  ASSERT_NE(notification, nullptr);
  EXPECT_EQ(notification->ReceiveResponse(30, {}), kCFUserNotificationCancelResponse);
}

TEST_F(ZenityTest, ReleasingAnUnansweredNotificationClosesItsWindow) {
  auto notification = NewZenityUserNotificationCenter()->Create(600, kPromptFlags, PromptDictionary());
  ASSERT_NE(notification, nullptr);
  ASSERT_FALSE(WaitForWindow(kHeaderRegex).empty());
  // A wait that ends first gives no response word and leaves the window up.
  EXPECT_EQ(notification->ReceiveResponse(0.2, {}), std::nullopt);
  EXPECT_TRUE(WindowIsShown(kHeaderRegex));

  notification.reset();
  EXPECT_FALSE(WindowIsShown(kHeaderRegex));
}

TEST_F(ZenityTest, TheAlertBlocksUntilClosed) {
  std::atomic<bool> closed = false;
  std::thread modal([&closed] {
    NewZenityAlert()->runModal({"Shout <b>&</b>", "The script on which the service Shout is based on no longer exists.",
                                "Please recreate this service from the original script.", "OK"},
                               {});
    closed = true;
  });
  const std::string window = WaitForWindow("^Shout <b>&</b>$");
  EXPECT_FALSE(window.empty()) << "no window came";
  EXPECT_FALSE(closed);
  if (!window.empty()) PressReturn(window);
  modal.join();
  EXPECT_TRUE(closed);
}

// A request that ends while its window is shown takes the window with it,
// however long the window itself would have waited.
TEST_F(ZenityTest, TheRequestsEndClosesTheAlertAndTheNotification) {
  auto stop_in = [](std::chrono::milliseconds time) {
    StopConditions stop;
    stop.deadline = std::chrono::steady_clock::now() + time;
    return stop;
  };
  std::thread modal([&stop_in] {
    NewZenityAlert()->runModal({"Gone", "The script is gone.", "Recreate it.", "OK"}, stop_in(std::chrono::seconds(3)));
  });
  EXPECT_FALSE(WaitForWindow("^Gone$").empty()) << "no window came";
  modal.join();
  EXPECT_FALSE(WindowIsShown("^Gone$"));

  auto notification = NewZenityUserNotificationCenter()->Create(600, kPromptFlags, PromptDictionary());
  ASSERT_NE(notification, nullptr);
  ASSERT_FALSE(WaitForWindow(kHeaderRegex).empty());
  EXPECT_EQ(notification->ReceiveResponse(600, stop_in(std::chrono::milliseconds(300))), std::nullopt);
  EXPECT_FALSE(WindowIsShown(kHeaderRegex));
}

}  // namespace
}  // namespace vantrel::test
