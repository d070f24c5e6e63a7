#include "platform/x11_display.h"

#include <poll.h>

#include <cstring>
#include <utility>

#include "platform/eintr.h"

namespace vantrel {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

int MillisecondsUntil(XDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
}

constexpr uint8_t EventType(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

}  // namespace

std::optional<X11Display> X11Display::Open(std::string* error) {
  if (!IsSet("DISPLAY")) {
    *error = "there is no X display (DISPLAY is not set)";
    return std::nullopt;
  }
  const XcbFunctions& x = Xcb();
  X11Display display;
  int screen_number = 0;
  display.connection_ = x.connect(nullptr, &screen_number);
  if (x.connection_has_error(display.connection_) != 0) {
    *error = std::string("cannot reach the X display ") + std::getenv("DISPLAY");
    return std::nullopt;
  }
  const xcb_setup_t* setup = x.get_setup(display.connection_);
  display.resource_id_mask_ = setup->resource_id_mask;
  xcb_screen_iterator_t screens = x.setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
    ++screens.data;
    --screens.rem;
  }
  display.root_ = screens.data->root;
  display.window_ = x.generate_id(display.connection_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  x.create_window(display.connection_, XCB_COPY_FROM_PARENT, display.window_, display.root_, 0, 0, 1, 1, 0,
                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  return display;
}

X11Display::X11Display(X11Display&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      root_(other.root_),
      window_(other.window_),
      resource_id_mask_(other.resource_id_mask_),
      atoms_(std::move(other.atoms_)),
      pending_(std::move(other.pending_)) {}

X11Display::~X11Display() {
  if (connection_ != nullptr) Xcb().disconnect(connection_);
}

bool X11Display::Broken() const { return Xcb().connection_has_error(connection_) != 0; }

xcb_atom_t X11Display::Atom(const char* name) {
  const auto found = atoms_.find(name);
  if (found != atoms_.end()) return found->second;
  const XcbFunctions& x = Xcb();
  const XcbOwned<xcb_intern_atom_reply_t> reply(
      x.intern_atom_reply(connection_, x.intern_atom(connection_, 0, std::strlen(name), name), nullptr));
  if (!reply) return XCB_ATOM_NONE;
  atoms_.emplace(name, reply->atom);
  return reply->atom;
}

XcbOwned<xcb_generic_event_t> X11Display::NextEvent(XDeadline deadline) {
  if (!pending_.empty()) {
    XcbOwned<xcb_generic_event_t> event = std::move(pending_.front());
    pending_.pop_front();
    return event;
  }
  const XcbFunctions& x = Xcb();
  x.flush(connection_);
  for (;;) {
    if (xcb_generic_event_t* event = x.poll_for_event(connection_)) return XcbOwned<xcb_generic_event_t>(event);
    if (Broken()) return nullptr;
    pollfd ready{x.get_file_descriptor(connection_), POLLIN, 0};
    const int timeout = MillisecondsUntil(deadline);
    if (timeout == 0) return nullptr;
    if (RetryOnEintr([&] { return poll(&ready, 1, timeout); }) == 0) return nullptr;
  }
}

std::optional<xcb_timestamp_t> X11Display::ServerTime(XDeadline deadline) {
  const XcbFunctions& x = Xcb();
  const xcb_atom_t property = Atom("VANTREL_TIME");
  x.change_property(connection_, XCB_PROP_MODE_APPEND, window_, property, XCB_ATOM_STRING, 8, 0, nullptr);
  std::deque<XcbOwned<xcb_generic_event_t>> others;
  std::optional<xcb_timestamp_t> time;
  while (!time) {
    XcbOwned<xcb_generic_event_t> event = NextEvent(deadline);
    if (!event) break;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
    if (EventType(*event) == XCB_PROPERTY_NOTIFY && notify->window == window_ && notify->atom == property) {
      time = notify->time;
    } else {
      others.push_back(std::move(event));
    }
  }
  for (auto& event : others) pending_.push_back(std::move(event));
  return time;
}

void X11Display::Sync() {
  const XcbFunctions& x = Xcb();
  std::free(x.get_input_focus_reply(connection_, x.get_input_focus(connection_), nullptr));
}

std::optional<X11Display::Property> X11Display::TakeProperty(xcb_window_t window, xcb_atom_t property,
                                                              bool delete_after) {
  const XcbFunctions& x = Xcb();
  const XcbOwned<xcb_get_property_reply_t> reply(x.get_property_reply(
      connection_, x.get_property(connection_, delete_after ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                  UINT32_MAX / 4),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* value = static_cast<const char*>(x.get_property_value(reply.get()));
  const int length = x.get_property_value_length(reply.get());
  return Property{reply->type, std::string(value, static_cast<size_t>(length))};
}

}  // namespace vantrel
