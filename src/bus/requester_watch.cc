#include "bus/requester_watch.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace vantrel {
namespace {

bool AddToSet(int set, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

RequesterWatch& RequesterWatch::Shared() {
  static RequesterWatch watch;
  return watch;
}

RequesterWatch::RequesterWatch()
    : ready_(epoll_create1(EPOLL_CLOEXEC)), timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
  if (!ready_ || !timer_ || !AddToSet(ready_.get(), timer_.get())) {
    ready_.reset();
    timer_.reset();
  }
}

bool RequesterWatch::Watch(const std::string& unique_name) {
  if (!ready_) return false;
  // A requester that asks again is still being watched: its match has been in
  // place since an earlier request, and a unique name is never given out
  // twice. One known to have left is asked about afresh, so that the answer
  // wakes whoever waits on fd().
  if (bus_ && match_ && unique_name == watched_ && !gone_) return true;
  match_.reset();
  owner_question_.reset();
  watched_.clear();
  gone_ = false;
  // News about the last requester is of no use any more.
  while (bus_ && sd_bus_process(bus_.get(), nullptr) > 0) {
  }
  uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t drained = read(timer_.get(), &expirations, sizeof expirations);
  const itimerspec when{.it_interval = {}, .it_value = {.tv_sec = 0, .tv_nsec = kStartAfter.count() * 1'000'000}};
  if (timerfd_settime(timer_.get(), 0, &when, nullptr) != 0) return false;
  due_ = unique_name;
  due_at_ = std::chrono::steady_clock::now() + kStartAfter;
  return true;
}

bool RequesterWatch::Start() {
  const std::string name = std::move(due_);
  due_.clear();
  uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t drained = read(timer_.get(), &expirations, sizeof expirations);
  if (!bus_) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return false;
    bus_.reset(raw);
    if (!AddToSet(ready_.get(), sd_bus_get_fd(bus_.get()))) {
      bus_.reset();
      return false;
    }
  }
  const std::string rule =
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
      "member='NameOwnerChanged',arg0='" + name + "'";
  // Neither question is waited for: the request is served meanwhile, and
  // the answers come in through fd() like the signal. The bus takes a
  // connection's messages in order, so the owner is asked about only once
  // the match is in place, and a requester that left before is still told.
  sd_bus_slot* raw_slot = nullptr;
  if (sd_bus_add_match_async(bus_.get(), &raw_slot, rule.c_str(), OnNameOwnerChanged, nullptr, this) < 0) {
    bus_.reset();
    return false;
  }
  match_.reset(raw_slot);
  watched_ = name;
  raw_slot = nullptr;
  if (sd_bus_call_method_async(bus_.get(), &raw_slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", OnNameHasOwner, this, "s", name.c_str()) >= 0) {
    owner_question_.reset(raw_slot);
  }
  return true;
}

bool RequesterWatch::Gone() {
  if (!due_.empty() && std::chrono::steady_clock::now() >= due_at_ && !Start()) return false;
  if (bus_ && !gone_) {
    int r = 0;
    while ((r = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    // A watch whose own connection broke cannot tell; the request goes on.
    if (r < 0) {
      owner_question_.reset();
      match_.reset();
      bus_.reset();
    }
  }
  return gone_;
}

int RequesterWatch::OnNameHasOwner(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  int has_owner = 1;
  if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "b", &has_owner) >= 0 &&
      !has_owner) {
    static_cast<RequesterWatch*>(userdata)->gone_ = true;
  }
  return 0;
}

int RequesterWatch::OnNameOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) >= 0 && new_owner[0] == '\0') {
    static_cast<RequesterWatch*>(userdata)->gone_ = true;
  }
  return 0;
}

}  // namespace vantrel
