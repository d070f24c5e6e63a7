#include "bus/pasteboard_wire.h"

#include <cerrno>
#include <optional>

#include "platform/memfd.h"

namespace vantrel {
namespace {

constexpr size_t kMaxArrayLength = size_t{1} << 26;
constexpr size_t kMaxMessageLength = size_t{1} << 27;
// The fixed header, the reply serial, the destination (a unique name), the
// sender and the signature together stay far below this.
constexpr size_t kHeaderAllowance = 4096;

size_t AlignTo(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

int AppendValue(sd_bus_message* message, PasteboardTransport transport, const std::string& bytes) {
  if (transport == PasteboardTransport::kInline) return sd_bus_message_append_array(message, 'y', bytes.data(), bytes.size());
  const std::optional<UniqueFd> memfd = MakeSealedMemfd(bytes);
  if (!memfd) return -errno;
  // The message keeps a duplicate; ours closes here.
  const int fd = memfd->get();
  return sd_bus_message_append_basic(message, 'h', &fd);
}

int ReadValue(sd_bus_message* message, PasteboardTransport transport, std::string* bytes) {
  if (transport == PasteboardTransport::kInline) {
    const void* data = nullptr;
    size_t size = 0;
    const int r = sd_bus_message_read_array(message, 'y', &data, &size);
    if (r < 0) return r;
    bytes->assign(static_cast<const char*>(data), size);
    return 0;
  }
  int fd = -1;
  const int r = sd_bus_message_read_basic(message, 'h', &fd);
  if (r < 0) return r;
  std::optional<std::string> read = ReadFileFromStart(fd);
  if (!read) return -errno;
  *bytes = std::move(*read);
  return 0;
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

int ReadPasteboard(sd_bus_message* message, PasteboardTransport transport, PasteboardContents* contents) {
  const char* entry = EntrySignature(transport);
  const std::string entry_in_braces = std::string("{") + entry + "}";
  int r = sd_bus_message_enter_container(message, 'a', entry_in_braces.c_str());
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(message, 'e', entry)) > 0) {
    const char* type = nullptr;
    if ((r = sd_bus_message_read_basic(message, 's', &type)) < 0) return r;
    std::string bytes;
    if ((r = ReadValue(message, transport, &bytes)) < 0) return r;
    (*contents)[type] = std::move(bytes);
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
  for (const auto& [type, bytes] : contents) {
    if (bytes.size() > kMaxArrayLength) return false;
    offset = AlignTo(offset, 8) + 4 + type.size() + 1;
    offset = AlignTo(offset, 4) + 4 + bytes.size();
  }
  if (offset - 8 > kMaxArrayLength) return false;
  offset = AlignTo(offset, 4) + 4;                          // failed
  offset = AlignTo(offset, 4) + 4 + error_text.size() + 1;  // error
  return offset + kHeaderAllowance <= kMaxMessageLength;
}

}  // namespace vantrel
