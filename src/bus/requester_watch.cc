#include "bus/requester_watch.h"

namespace vantrel {

RequesterWatch& RequesterWatch::Shared() {
  static RequesterWatch watch;
  return watch;
}

bool RequesterWatch::watch(const std::string& unique_name) {
  // A requester that asks again is still being watched: its match has been in
  // place since its first request, and a unique name is never given out twice.
  // One known to have left is asked about afresh, so that the answer wakes
  // whoever waits on fd().
  if (bus_ && match_ && unique_name == watched_ && !gone_) return true;
  match_.reset();
  owner_question_.reset();
  gone_ = false;
  // News about the last requester is of no use any more.
  while (bus_ && sd_bus_process(bus_.get(), nullptr) > 0) {
  }
  if (!bus_) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return false;
    bus_.reset(raw);
  }
  const std::string rule =
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
      "member='NameOwnerChanged',arg0='" + unique_name + "'";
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
  watched_ = unique_name;
  raw_slot = nullptr;
  if (sd_bus_call_method_async(bus_.get(), &raw_slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", OnNameHasOwner, this, "s",
                               unique_name.c_str()) >= 0) {
    owner_question_.reset(raw_slot);
  }
  return true;
}

int RequesterWatch::fd() const { return bus_ ? sd_bus_get_fd(bus_.get()) : -1; }

bool RequesterWatch::gone() {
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
