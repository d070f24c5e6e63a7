// Stand-ins for the two dialogs a person would have to answer: they record
// what they were shown and answer as the test scripted.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/alert.h"
#include "platform/log.h"
#include "platform/user_notification.h"

namespace vantrel::test {

class FakeAlert : public Alert {
 public:
  void runModal(const AlertContent& content, const StopConditions&) override { shown_.push_back(content); }
  std::vector<AlertContent> shown_;
};

class FakeNotificationCenter : public UserNotificationCenter {
 public:
  struct Shown {
    CFTimeInterval timeout = 0;
    CFOptionFlags flags = 0;
    plist::Dictionary dictionary;
    std::vector<CFTimeInterval> waits;  // time-outs passed to ReceiveResponse
  };

  // What the next notifications answer, in order; the last one repeats.
  // nullopt: the wait ends without a response word.
  std::vector<std::optional<CFOptionFlags>> responses_ = {kCFUserNotificationDefaultResponse |
                                                          CFUserNotificationCheckBoxChecked(0)};
  // When false, create fails as a notification that cannot be shown.
  bool can_create_ = true;
  // Runs while the "user" is answering (to change the files meanwhile).
  std::function<void()> while_shown_;

  std::vector<Shown> shown_;

  std::unique_ptr<UserNotification> Create(CFTimeInterval timeout, CFOptionFlags flags,
                                           const plist::Dictionary& dictionary) override {
    // A log line of its own shows where the notification came among the caller's lines.
    NSLog("<notification shown>");
    if (!can_create_) return nullptr;
    shown_.push_back({timeout, flags, dictionary, {}});
    const size_t index = std::min(shown_.size(), responses_.size()) - 1;
    return std::make_unique<Notification>(*this, responses_[index]);
  }

 private:
  class Notification : public UserNotification {
   public:
    Notification(FakeNotificationCenter& center, std::optional<CFOptionFlags> response)
        : center_(center), response_(response) {}
    std::optional<CFOptionFlags> ReceiveResponse(CFTimeInterval timeout, const StopConditions&) override {
      center_.shown_.back().waits.push_back(timeout);
      if (center_.while_shown_) center_.while_shown_();
      return response_;
    }

   private:
    FakeNotificationCenter& center_;
    std::optional<CFOptionFlags> response_;
  };
};

// The answers a person can give.
inline constexpr CFOptionFlags kPickScriptA = kCFUserNotificationDefaultResponse | CFUserNotificationCheckBoxChecked(0);
inline constexpr CFOptionFlags kPickScriptB = kCFUserNotificationDefaultResponse | CFUserNotificationCheckBoxChecked(1);

}  // namespace vantrel::test
