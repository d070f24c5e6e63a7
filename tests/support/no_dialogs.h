// Dialogs for tests whose bundles must never show one: any use fails the test.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "platform/alert.h"
#include "platform/user_notification.h"

namespace vantrel::test {

class NoAlert : public Alert {
 public:
  void runModal(const AlertContent&, const StopConditions&) override { ADD_FAILURE() << "alert shown"; }
};

class NoNotifications : public UserNotificationCenter {
 public:
  std::unique_ptr<UserNotification> Create(CFTimeInterval, CFOptionFlags, const plist::Dictionary&) override {
    ADD_FAILURE() << "prompt shown";
    return nullptr;
  }
};

}  // namespace vantrel::test
