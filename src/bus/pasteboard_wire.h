// The pasteboard as a request and its reply carry it on the bus: type name to
// bytes, inline (a{say}) or as one file descriptor per type (a{sh}).
#pragma once

#include <systemd/sd-bus.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/payload.h"

namespace vantrel {

using PasteboardContents = std::map<std::string, Payload>;

enum class PasteboardTransport { kInline, kFileDescriptors };

// The D-Bus signature of a pasteboard sent by `transport`.
const char* PasteboardSignature(PasteboardTransport transport);

// Appends `contents` to `message`. In the descriptor form a value in a file
// goes as that file (a duplicate of its descriptor); one in memory goes into
// a sealed memfd of its own. A negative errno-style result on failure.
int AppendPasteboard(sd_bus_message* message, PasteboardTransport transport, const PasteboardContents& contents);

// What one pasteboard may hold when it comes from outside.
struct PasteboardLimits {
  size_t max_types = 64;
  size_t max_bytes = size_t{1} << 30;  // all values together
};

// Reads a pasteboard from `message` into `contents` (a type given twice keeps
// its last value). A descriptor must be a regular file (a memfd is one); it
// is not read here: its value is the file as it is (its size at this call,
// from offset 0), kept open. A negative errno-style result on failure:
// -E2BIG past `limits`, -EBADF for a descriptor of another kind.
int ReadPasteboard(sd_bus_message* message, PasteboardTransport transport, const PasteboardLimits& limits,
                   PasteboardContents* contents);

// Whether a Perform reply (pasteboard inline, failed flag, error text) stays
// within what the bus lets through: no array past 2^26 bytes, no message past
// 2^27. A message over those limits makes the bus drop the sender's connection.
bool ReplyFitsInline(const PasteboardContents& contents, std::string_view error_text);

// How many descriptors one message may carry: dbus-daemon's default cap.
inline constexpr size_t kMaxDescriptorsPerMessage = 16;

}  // namespace vantrel
