#include "bus/pasteboard_wire.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/memfd.h"

namespace vantrel {
namespace {

constexpr size_t kMaxArrayLength = size_t{1} << 26;
constexpr size_t kMaxMessageLength = size_t{1} << 27;
// The fixed header, the reply serial, the destination (a unique name), the
// sender and the signature together stay far below this.
constexpr size_t kHeaderAllowance = 4096;

size_t AlignTo(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

int AppendValue(sd_bus_message* message, PasteboardTransport transport, const Payload& value) {
  if (transport == PasteboardTransport::kInline) {
    const Result<std::string_view> bytes = value.Bytes();
    if (!bytes) return -bytes.error().error;
    return sd_bus_message_append_array(message, 'y', bytes->data(), bytes->size());
  }
  // The message keeps a duplicate of the descriptor.
  if (value.fd() >= 0) {
    const int fd = value.fd();
    return sd_bus_message_append_basic(message, 'h', &fd);
  }
  const Result<UniqueFd> memfd = MakeSealedMemfd(*value.Bytes());
  if (!memfd) return -memfd.error().error;
  const int fd = memfd->get();
  return sd_bus_message_append_basic(message, 'h', &fd);
}

const char* EntrySignature(PasteboardTransport transport) {
  return transport == PasteboardTransport::kInline ? "say" : "sh";
}

}  // namespace

const char* PasteboardSignature(PasteboardTransport transport) {
  return transport == PasteboardTransport::kInline ? "a{say}" : "a{sh}";
}

int AppendPasteboard(sd_bus_message* message, PasteboardTransport transport, const PasteboardContents& contents) {
  const char* entry = EntrySignature(transport);
  const std::string entry_in_braces = std::string("{") + entry + "}";
  int r = sd_bus_message_open_container(message, 'a', entry_in_braces.c_str());
  if (r < 0) return r;
  for (const auto& [type, bytes] : contents) {
    if ((r = sd_bus_message_open_container(message, 'e', entry)) < 0) return r;
    if ((r = sd_bus_message_append_basic(message, 's', type.c_str())) < 0) return r;
    if ((r = AppendValue(message, transport, bytes)) < 0) return r;
    if ((r = sd_bus_message_close_container(message)) < 0) return r;
  }
  return sd_bus_message_close_container(message);
}

int ReadPasteboard(sd_bus_message* message, PasteboardTransport transport, const PasteboardLimits& limits,
                   PasteboardContents* contents) {
  const char* entry = EntrySignature(transport);
  const std::string entry_in_braces = std::string("{") + entry + "}";
  int r = sd_bus_message_enter_container(message, 'a', entry_in_braces.c_str());
  if (r < 0) return r;
  size_t types = 0;
  size_t total = 0;
  while ((r = sd_bus_message_enter_container(message, 'e', entry)) > 0) {
    if (++types > limits.max_types) return -E2BIG;
    const char* type = nullptr;
    if ((r = sd_bus_message_read_basic(message, 's', &type)) < 0) return r;
    if (transport == PasteboardTransport::kInline) {
      const void* data = nullptr;
      size_t size = 0;
      if ((r = sd_bus_message_read_array(message, 'y', &data, &size)) < 0) return r;
      if ((total += size) > limits.max_bytes) return -E2BIG;
      (*contents)[type] = Payload(std::string(static_cast<const char*>(data), size));
    } else {
      int fd = -1;
      if ((r = sd_bus_message_read_basic(message, 'h', &fd)) < 0) return r;
      struct stat status {};
      if (fstat(fd, &status) != 0) return -errno;
      if (!S_ISREG(status.st_mode)) return -EBADF;
      const auto size = static_cast<size_t>(status.st_size);
      if ((total += size) > limits.max_bytes) return -E2BIG;
      // The message owns its descriptor; the value keeps one of its own.
      UniqueFd own(fcntl(fd, F_DUPFD_CLOEXEC, 3));
      if (!own) return -errno;
      (*contents)[type] = Payload::InFile(std::move(own), size);
    }
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

bool ReplyFitsInline(const PasteboardContents& contents, std::string_view error_text) {
  // The body as D-Bus marshals "a{say}bs": the array's length word, padding
  // to the 8-byte start of its entries, each entry 8-aligned holding a string
  // (length, bytes, NUL) and a 4-aligned byte array (length, bytes).
  size_t offset = 8;
  for (const auto& [type, value] : contents) {
    if (value.size() > kMaxArrayLength) return false;
    offset = AlignTo(offset, 8) + 4 + type.size() + 1;
    offset = AlignTo(offset, 4) + 4 + value.size();
  }
  if (offset - 8 > kMaxArrayLength) return false;
  offset = AlignTo(offset, 4) + 4;                          // failed
  offset = AlignTo(offset, 4) + 4 + error_text.size() + 1;  // error
  return offset + kHeaderAllowance <= kMaxMessageLength;
}

}  // namespace vantrel
