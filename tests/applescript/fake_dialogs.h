// Dialogs answered by the test instead of a person: each call is recorded,
// and the next scripted reply is given (kUnavailable when none is left).
#pragma once

#include <deque>
#include <vector>

#include "platform/standard_dialogs.h"

namespace vantrel::test {

class FakeDialogs : public StandardDialogs {
 public:
  DialogReply ShowDialog(const DialogRequest& request, const StopConditions&) override {
    shown_.push_back(request);
    return Next(dialog_replies_);
  }
  ListReply ChooseFromList(const ListRequest& request, const StopConditions&) override {
    lists_.push_back(request);
    return Next(list_replies_);
  }
  bool Notify(const NotificationRequest& request) override {
    notified_.push_back(request);
    return true;
  }

  std::deque<DialogReply> dialog_replies_;
  std::deque<ListReply> list_replies_;
  std::vector<DialogRequest> shown_;
  std::vector<ListRequest> lists_;
  std::vector<NotificationRequest> notified_;

 private:
  template <typename Reply>
  static Reply Next(std::deque<Reply>& replies) {
    if (replies.empty()) return Reply{};
    Reply reply = replies.front();
    replies.pop_front();
    return reply;
  }
};

}  // namespace vantrel::test
