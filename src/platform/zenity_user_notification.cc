// Notifications as zenity --list --radiolist windows: one row per check-box
// title, told apart by a hidden id column since two rows may share a title.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/user_notification.h"
#include "platform/zenity.h"

namespace vantrel {
namespace {

// The response word has room for eight check boxes (bits 8 to 15).
constexpr size_t kMaxRows = 8;
// zenity's exit code when its own --timeout ran out.
constexpr int kZenityTimedOut = 5;

std::string StringEntry(const plist::Dictionary& dictionary, const char* key) {
  const plist::Value* value = plist::ObjectForKey(dictionary, key);
  return value != nullptr && value->string() != nullptr ? *value->string() : std::string();
}

std::vector<std::string> RowTitles(const plist::Dictionary& dictionary) {
  std::vector<std::string> titles;
  const plist::Value* value = plist::ObjectForKey(dictionary, kCFUserNotificationCheckBoxTitlesKey);
  if (value == nullptr || value->array() == nullptr) return titles;
  for (const auto& title : *value->array()) {
    if (titles.size() == kMaxRows) break;
    titles.push_back(title.string() != nullptr ? *title.string() : std::string());
  }
  return titles;
}

std::string RowId(size_t row) { return std::string(1, static_cast<char>('A' + row)); }

std::vector<std::string> ListArguments(CFTimeInterval timeout, const plist::Dictionary& dictionary) {
  const std::string header = StringEntry(dictionary, kCFUserNotificationAlertHeaderKey);
  const std::string message = StringEntry(dictionary, kCFUserNotificationAlertMessageKey);
  std::vector<std::string> arguments = {
      "--list",
      "--radiolist",
      "--title=" + header,
      "--text=<b>" + zenity::EscapeMarkup(header) + "</b>\n\n" + zenity::EscapeMarkup(message),
      "--column=",
      "--column=id",
      "--column=Script",
      "--hide-column=2",
      "--print-column=2",
      "--ok-label=" + StringEntry(dictionary, kCFUserNotificationDefaultButtonTitleKey),
      "--cancel-label=" + StringEntry(dictionary, kCFUserNotificationAlternateButtonTitleKey),
  };
  if (timeout > 0) arguments.push_back("--timeout=" + std::to_string(static_cast<long long>(std::ceil(timeout))));
  return arguments;
}

// The rows go to zenity's standard input, one cell a line, never to its
// command line, where a file named like an option ("-x", "--help") would be
// taken as one. A line break inside a title would split it, so it shows as a
// blank.
std::string ListRows(CFOptionFlags flags, const std::vector<std::string>& titles) {
  std::string rows;
  for (size_t row = 0; row < titles.size(); ++row) {
    rows += (flags & CFUserNotificationCheckBoxChecked(static_cast<int>(row))) != 0 ? "TRUE\n" : "FALSE\n";
    rows += RowId(row) + "\n";
    for (const char c : titles[row]) rows += (c == '\n' || c == '\r') ? ' ' : c;
    rows += '\n';
  }
  return rows;
}

class ZenityUserNotification : public UserNotification {
 public:
  ZenityUserNotification(zenity::Window window, size_t rows) : window_(std::move(window)), rows_(rows) {}

  std::optional<CFOptionFlags> ReceiveResponse(CFTimeInterval timeout, const StopConditions& stop) override {
    const auto exit = window_.WaitForExit(timeout, stop);
    if (!exit) return std::nullopt;
    switch (exit->status) {
      case 0: {
        // The picked row's id; a line of its own.
        std::string id = exit->output;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        for (size_t row = 0; row < rows_; ++row) {
          if (id == RowId(row)) {
            return kCFUserNotificationDefaultResponse | CFUserNotificationCheckBoxChecked(static_cast<int>(row));
          }
        }
        return std::nullopt;
      }
      case 1:
        return kCFUserNotificationAlternateResponse;
      case kZenityTimedOut:  // its output, the preselected row, means nothing then
        return kCFUserNotificationCancelResponse;
      default:
        return std::nullopt;
    }
  }

 private:
  zenity::Window window_;
  size_t rows_;
};

class ZenityUserNotificationCenter : public UserNotificationCenter {
 public:
  std::unique_ptr<UserNotification> Create(CFTimeInterval timeout, CFOptionFlags flags,
                                           const plist::Dictionary& dictionary) override {
    const auto zenity = zenity::FindUsableZenity();
    if (!zenity) return nullptr;
    const std::vector<std::string> titles = RowTitles(dictionary);
    auto window = zenity::Window::Open(*zenity, ListArguments(timeout, dictionary), ListRows(flags, titles));
    if (!window) return nullptr;
    return std::make_unique<ZenityUserNotification>(std::move(*window), titles.size());
  }
};

}  // namespace

std::unique_ptr<UserNotificationCenter> NewZenityUserNotificationCenter() {
  return std::make_unique<ZenityUserNotificationCenter>();
}

}  // namespace vantrel
