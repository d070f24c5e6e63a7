#include "bus/service_requests.h"

#include <cstdint>

#include "bus/bus_name.h"
#include "bus/pasteboard_wire.h"

namespace vantrel {
namespace {

size_t TotalBytes(const PasteboardContents& contents) {
  size_t total = 0;
  for (const auto& [type, bytes] : contents) total += type.size() + bytes.size();
  return total;
}

PerformResult OutcomeOfError(const SdBusError& error, int r) {
  if (!error.isSet()) return {PerformOutcome::kUnreachable, "the bus connection failed: " + SdBusStrerror(r)};
  if (error.hasName(kNoSuchServiceError)) return {PerformOutcome::kNoSuchService, error.message()};
  if (error.hasName(kFailedError)) return {PerformOutcome::kFailed, error.message()};
  if (error.hasName(kTooLargeError)) return {PerformOutcome::kFailed, error.message()};
  return {PerformOutcome::kUnreachable, error.name() + ": " + error.message()};
}

}  // namespace

std::optional<ServiceConnection> ServiceConnection::Open(std::string* error) {
  sd_bus* raw = nullptr;
  int r = sd_bus_open_user(&raw);
  SdBus bus(raw);
  // The handshake is finished now, not at the first request: the bus drops a
  // connection left half-open, and a bus that refuses us is reported here.
  const char* unique_name = nullptr;
  if (r >= 0) r = sd_bus_get_unique_name(bus.get(), &unique_name);
  if (r < 0) {
    *error = "no session bus: " + SdBusStrerror(r);
    return std::nullopt;
  }
  return ServiceConnection(std::move(bus));
}

PerformResult ServiceConnection::perform(const std::string& port_name, const std::string& title, Pasteboard& pasteboard) {
  const std::string bus_name = BusNameForPortName(port_name);
  PasteboardTransport transport = TotalBytes(pasteboard.contents()) >= kDescriptorTransportThreshold
                                      ? PasteboardTransport::kFileDescriptors
                                      : PasteboardTransport::kInline;
  for (;;) {
    const bool inline_transport = transport == PasteboardTransport::kInline;
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus_.get(), &raw, bus_name.c_str(), kServiceObjectPath, kServiceInterface,
                                           inline_transport ? kPerformMethod : kPerformFdMethod);
    const SdBusMessage call(raw);
    if (r >= 0) r = sd_bus_message_append_basic(call.get(), 's', title.c_str());
    if (r >= 0) r = AppendPasteboard(call.get(), transport, pasteboard.contents());
    if (r < 0) return {PerformOutcome::kFailed, "cannot build the request: " + SdBusStrerror(r)};

    SdBusError error;
    sd_bus_message* raw_reply = nullptr;
    r = sd_bus_call(bus_.get(), call.get(), UINT64_MAX, error.get(), &raw_reply);
    const SdBusMessage reply(raw_reply);
    if (r < 0) {
      if (inline_transport && error.hasName(kTooLargeError)) {
        transport = PasteboardTransport::kFileDescriptors;
        continue;
      }
      return OutcomeOfError(error, r);
    }
    PasteboardContents answer;
    int failed = 0;
    const char* error_text = nullptr;
    r = ReadPasteboard(reply.get(), transport, &answer);
    if (r >= 0) r = sd_bus_message_read(reply.get(), "bs", &failed, &error_text);
    if (r < 0) return {PerformOutcome::kFailed, "cannot read the answer: " + SdBusStrerror(r)};
    pasteboard = Pasteboard(std::move(answer));
    if (failed) return {PerformOutcome::kServiceError, error_text};
    return {};
  }
}

}  // namespace vantrel
