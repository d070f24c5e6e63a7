#include "bus/service_requests.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "bus/bus_name.h"
#include "bus/pasteboard_wire.h"
#include "bus/request_outcome_wire.h"
#include "platform/session_bus.h"

namespace vantrel {
namespace {

constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr char kBusInterface[] = "org.freedesktop.DBus";

RequestResult ResultOfError(const SdBusError& error, int r) {
  if (!error.IsSet()) return {RequestStatus::kUnreachable, "the bus connection failed: " + SdBusStrerror(r), {}};
  if (error.HasName(kNoSuchServiceError)) return {RequestStatus::kNoSuchService, error.message(), {}};
  if (error.HasName(kFailedError) || error.HasName(kTooLargeError)) {
    return {RequestStatus::kRefused, error.message(), {}};
  }
  if (error.HasName(SD_BUS_ERROR_NO_REPLY)) {
    // The bus says so when the service's connection went away mid-request.
    if (error.message().find("disconnected") != std::string::npos) {
      return {RequestStatus::kUnreachable, "the service ended before it answered", {}};
    }
    return {RequestStatus::kUnreachable, "the service did not answer in time", {}};
  }
  return {RequestStatus::kUnreachable, error.name() + ": " + error.message(), {}};
}

// The service's own deadline passes first; this only keeps a service that
// never answers (one stuck in a request before ours) from holding us.
constexpr uint64_t kGraceAfterDeadlineUs = 10'000'000;

}  // namespace

Result<ServiceConnection> ServiceConnection::Open() {
  sd_bus* raw = nullptr;
  const int r = sd_bus_open_user(&raw);
  SdBus bus(raw);
  if (r < 0) return SystemError{"sd_bus_open_user", "", -r};
  // The handshake is finished now, not at the first request: the bus drops a
  // connection left half-open, and a bus that refuses us is reported here.
  const char* unique_name = nullptr;
  if (const int got = sd_bus_get_unique_name(bus.get(), &unique_name); got < 0) {
    return SystemError{"sd_bus_get_unique_name", "", -got};
  }
  return ServiceConnection(std::move(bus));
}

std::optional<std::string> ServiceConnection::OwnerIfOurs(const std::string& bus_name, std::string* error) {
  if (const auto known = checked_owners_.find(bus_name); known != checked_owners_.end()) return known->second;
  sd_bus_creds* raw = nullptr;
  const uint64_t wanted = SD_BUS_CREDS_EUID | SD_BUS_CREDS_UNIQUE_NAME;
  int r = sd_bus_get_name_creds(bus_.get(), bus_name.c_str(), wanted, &raw);
  if (r < 0) {
    // Not running: the bus starts it, and then it is asked about.
    SdBusError start_error;
    r = sd_bus_call_method(bus_.get(), kBusService, kBusPath, kBusInterface, "StartServiceByName", start_error.get(),
                           nullptr, "su", bus_name.c_str(), 0u);
    if (r < 0) {
      *error = start_error.IsSet() ? start_error.name() + ": " + start_error.message() : SdBusStrerror(r);
      return std::nullopt;
    }
    r = sd_bus_get_name_creds(bus_.get(), bus_name.c_str(), wanted, &raw);
  }
  const SdBusCreds creds(raw);
  uid_t owner_uid = 0;
  const char* unique_name = nullptr;
  if (r >= 0) r = sd_bus_creds_get_euid(creds.get(), &owner_uid);
  if (r >= 0) r = sd_bus_creds_get_unique_name(creds.get(), &unique_name);
  if (r < 0) {
    *error = "cannot tell who owns " + bus_name + ": " + SdBusStrerror(r);
    return std::nullopt;
  }
  // A bus that admits other users lets any of them take a stopped
  // service's name: the selection goes only to a process of our own user.
  if (owner_uid != geteuid()) {
    *error = bus_name + " is owned by user " + std::to_string(owner_uid) + ", not by this user; nothing was sent";
    return std::nullopt;
  }
  checked_owners_[bus_name] = unique_name;
  return unique_name;
}

RequestResult ServiceConnection::Request(const std::string& port_name, const std::string& title, Pasteboard& pasteboard,
                                         const RequestOptions& options) {
  const std::string bus_name = BusNameForPortName(port_name);
  // timeout-ms 0, like NSTimeout 0, is no deadline.
  const uint64_t wait_us = options.timeout_ms && *options.timeout_ms > 0
                               ? uint64_t{*options.timeout_ms} * 1000 + kGraceAfterDeadlineUs
                               : UINT64_MAX;
  std::optional<SdBusError> error;  // of the last try
  sd_bus_message* raw_reply = nullptr;
  int r = 0;
  // A second try only where the first went to an owner checked earlier that
  // has left since: the bus then delivered nothing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool checked_before = checked_owners_.contains(bus_name);
    std::string refusal;
    // Sent to the connection that was checked, by its unique name: no other
    // can take the name over between the check and the call.
    const std::optional<std::string> owner = OwnerIfOurs(bus_name, &refusal);
    if (!owner) return {RequestStatus::kUnreachable, refusal, {}};
    sd_bus_message* raw = nullptr;
    r = sd_bus_message_new_method_call(bus_.get(), &raw, owner->c_str(), kServiceObjectPath, kServiceInterface,
                                       kRequestMethod);
    const SdBusMessage call(raw);
    if (r >= 0) r = sd_bus_message_append_basic(call.get(), 's', title.c_str());
    if (r >= 0) r = AppendPasteboard(call.get(), PasteboardTransport::kFileDescriptors, pasteboard.contents());
    if (r >= 0) r = AppendRequestOptions(call.get(), options);
    if (r < 0) return {RequestStatus::kRefused, "cannot build the request: " + SdBusStrerror(r), {}};
    error.emplace();
    r = sd_bus_call(bus_.get(), call.get(), wait_us, error->get(), &raw_reply);
    if (r >= 0) break;
    // The checked owner is gone; the next request asks again.
    checked_owners_.erase(bus_name);
    const bool undelivered =
        error->HasName(SD_BUS_ERROR_SERVICE_UNKNOWN) || error->HasName(SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    if (!checked_before || !undelivered) break;
  }
  const SdBusMessage reply(raw_reply);
  if (r < 0) return ResultOfError(*error, r);
  PasteboardContents answer;
  RequestResult result;
  r = ReadPasteboard(reply.get(), PasteboardTransport::kFileDescriptors, PasteboardLimits{}, &answer);
  if (r >= 0) r = ReadRequestOutcome(reply.get(), &result.outcome);
  if (r < 0) return {RequestStatus::kRefused, "cannot read the answer: " + SdBusStrerror(r), {}};
  pasteboard = Pasteboard(std::move(answer));
  return result;
}

std::optional<pid_t> ServiceConnection::RunningProcess(const std::string& port_name) {
  sd_bus_creds* raw = nullptr;
  if (sd_bus_get_name_creds(bus_.get(), BusNameForPortName(port_name).c_str(), SD_BUS_CREDS_PID, &raw) < 0) {
    return std::nullopt;
  }
  const SdBusCreds creds(raw);
  pid_t pid = 0;
  if (sd_bus_creds_get_pid(creds.get(), &pid) < 0) return std::nullopt;
  return pid;
}

bool ServiceConnection::Quit(const std::string& port_name, std::string* error) {
  const std::string bus_name = BusNameForPortName(port_name);
  if (!NameHasOwner(bus_.get(), bus_name.c_str())) return true;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus_.get(), &raw, bus_name.c_str(), kServiceObjectPath, kServiceInterface,
                                         kQuitMethod);
  const SdBusMessage call(raw);
  // A service that is not running has nothing to quit: never start one for it.
  if (r >= 0) r = sd_bus_message_set_auto_start(call.get(), 0);
  SdBusError bus_error;
  if (r >= 0) r = sd_bus_call(bus_.get(), call.get(), 60'000'000, bus_error.get(), nullptr);
  if (r < 0 && !bus_error.HasName(SD_BUS_ERROR_NAME_HAS_NO_OWNER) && !bus_error.HasName(SD_BUS_ERROR_SERVICE_UNKNOWN)) {
    *error = bus_error.IsSet() ? bus_error.message() : SdBusStrerror(r);
    return false;
  }
  // It gives up its name once the requests already sent to it are answered;
  // a script may still be finishing one.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (NameHasOwner(bus_.get(), bus_name.c_str())) {
    if (std::chrono::steady_clock::now() > give_up) {
      *error = "it still holds " + bus_name + " after 30 seconds";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vantrel
