// Pasteboards as the bus delivers them: any number of entries, names given
// twice, and in the descriptor form values in memfds, regular files and pipes.
// Whatever ReadPasteboard accepts must be what was sent.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bus/pasteboard_wire.h"

namespace {

using vantrel::PasteboardTransport;

// Bytes taken from the front of the input, nothing once it runs out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return rest_.empty(); }
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return byte;
  }
  std::string Bytes(std::size_t count) {
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(taken.size());
    return std::string(taken);
  }

 private:
  std::string_view rest_;
};

// A peer-to-peer connection over a socket pair, so that messages may carry
// descriptors; nothing is ever sent over it. Both ends live as long as the
// process.
sd_bus* ConnectedBus() {
  static sd_bus* server = nullptr;
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) std::abort();
  sd_bus* client = nullptr;
  sd_id128_t id;
  if (sd_bus_new(&server) < 0 || sd_bus_new(&client) < 0 || sd_id128_randomize(&id) < 0) std::abort();
  sd_bus_set_fd(server, sockets[0], sockets[0]);
  sd_bus_set_server(server, 1, id);
  sd_bus_set_anonymous(server, 1);
  sd_bus_negotiate_fds(server, 1);
  sd_bus_set_fd(client, sockets[1], sockets[1]);
  sd_bus_set_anonymous(client, 1);
  sd_bus_negotiate_fds(client, 1);
  if (sd_bus_start(server) < 0 || sd_bus_start(client) < 0) std::abort();
  for (int i = 0; i < 1000 && (sd_bus_is_ready(server) <= 0 || sd_bus_is_ready(client) <= 0); ++i) {
    sd_bus_process(server, nullptr);
    sd_bus_process(client, nullptr);
  }
  if (sd_bus_can_send(client, 'h') <= 0) std::abort();
  return client;
}

enum class Holder : std::uint8_t { kMemfd, kRegularFile, kPipe, kCount };

// A descriptor holding `bytes`, positioned past them as a writer leaves it;
// -1 when it cannot be made.
int DescriptorHolding(Holder holder, const std::string& bytes) {
  if (holder == Holder::kPipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    // The inputs are far below a pipe's buffer, so this never blocks.
    const bool written = write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(ends[1]);
    if (!written) {
      close(ends[0]);
      return -1;
    }
    return ends[0];
  }
  const int fd = holder == Holder::kMemfd ? memfd_create("value", MFD_CLOEXEC | MFD_ALLOW_SEALING)
                                          : open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sd_bus* const bus = ConnectedBus();
  Input input(data, size);
  const auto transport = input.Byte() % 2 == 0 ? PasteboardTransport::kInline : PasteboardTransport::kFileDescriptors;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, nullptr, "/fuzz", "org.vantrel.Fuzz", "M") < 0) std::abort();
  struct Unref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
  };
  const std::unique_ptr<sd_bus_message, Unref> message(raw);
  const char* entry = transport == PasteboardTransport::kInline ? "say" : "sh";
  if (sd_bus_message_open_container(raw, 'a', transport == PasteboardTransport::kInline ? "{say}" : "{sh}") < 0) {
    std::abort();
  }
  // What a reader must find: the last value of each name; only the memfd
  // values are certain to be taken whatever the rules for other files.
  std::map<std::string, std::string> sent;
  bool all_certain = true;
  while (!input.empty()) {
    // A D-Bus string ends at its first NUL.
    const std::string name = input.Bytes(input.Byte() % 32).c_str();
    const auto holder = static_cast<Holder>(input.Byte() % static_cast<std::uint8_t>(Holder::kCount));
    const std::size_t length = input.Byte() | (std::size_t{input.Byte()} << 8);
    const std::string value = input.Bytes(length);
    if (sd_bus_message_open_container(raw, 'e', entry) < 0) std::abort();
    // Names that are not UTF-8 are refused by sd-bus itself.
    if (sd_bus_message_append_basic(raw, 's', name.c_str()) < 0) return 0;
    if (transport == PasteboardTransport::kInline) {
      if (sd_bus_message_append_array(raw, 'y', value.data(), value.size()) < 0) std::abort();
    } else {
      const int fd = DescriptorHolding(holder, value);
      if (fd < 0) return 0;
      const int r = sd_bus_message_append_basic(raw, 'h', &fd);  // sd-bus keeps a duplicate
      close(fd);
      if (r < 0) return 0;  // more descriptors than a message may carry
      if (holder != Holder::kMemfd) all_certain = false;
    }
    if (sd_bus_message_close_container(raw) < 0) std::abort();
    sent[name] = value;
  }
  if (sd_bus_message_close_container(raw) < 0 || sd_bus_message_seal(raw, 1, 0) < 0 ||
      sd_bus_message_rewind(raw, 1) < 0) {
    std::abort();
  }
  vantrel::PasteboardContents received;
  const int r = vantrel::ReadPasteboard(raw, transport, {.max_types = 64, .max_bytes = 1 << 20}, &received);
  // Refusing a pasteboard (too many types, say) is a reader's right.
  // A value read from a descriptor stays in its file; comparing reads it.
  bool same = received.size() == sent.size();
  for (const auto& [type, value] : received) {
    const auto expected = sent.find(type);
    same = same && expected != sent.end() && value == expected->second;
  }
  if (r >= 0 && all_certain && !same) std::abort();
  return 0;
}
