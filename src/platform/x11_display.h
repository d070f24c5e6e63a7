// A connection to the X display named by DISPLAY, made in this process (no
// helper program to start), with one unmapped window of our own through
// which selections arrive.
//
// Threads: one X11Display belongs to the thread that opened it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/xcb_library.h"

namespace vantrel {

using XDeadline = std::chrono::steady_clock::time_point;

struct FreeXcb {
  void operator()(void* p) const { std::free(p); }
};
// An event or reply, which libxcb hands over for the caller to free.
template <typename T>
using XcbOwned = std::unique_ptr<T, FreeXcb>;

class X11Display {
 public:
  // nullopt, with `error` saying why, when DISPLAY is unset or the server
  // cannot be reached.
  static std::optional<X11Display> Open(std::string* error);

  X11Display(X11Display&& other) noexcept;
  X11Display& operator=(X11Display&&) = delete;
  X11Display(const X11Display&) = delete;
  ~X11Display();

  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return root_; }
  // Ours, unmapped, reporting its property changes.
  xcb_window_t window() const { return window_; }
  // The client a window belongs to: its resource id without the bits the
  // client numbers its own resources with.
  uint32_t ClientOf(xcb_window_t window) const { return window & ~resource_id_mask_; }

  xcb_atom_t Atom(const char* name);

  // The next event, waiting for it until `deadline`; nullptr at the deadline
  // or when the connection broke (Broken() then says so).
  XcbOwned<xcb_generic_event_t> NextEvent(XDeadline deadline);
  bool Broken() const;

  // The server's clock now, as a selection owner must give it: read from the
  // event that a change to our window's property causes. Events that arrive
  // meanwhile wait in `pending_` for NextEvent.
  std::optional<xcb_timestamp_t> ServerTime(XDeadline deadline);

  // Waits until the server has done every request sent so far.
  void Sync();

  // A window property as bytes, deleting it when `delete_after` (as the
  // receiver of a selection does). nullopt when it is not there.
  struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
  };
  std::optional<Property> TakeProperty(xcb_window_t window, xcb_atom_t property, bool delete_after);

 private:
  X11Display() = default;

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  uint32_t resource_id_mask_ = 0;
  std::map<std::string, xcb_atom_t> atoms_;
  std::deque<XcbOwned<xcb_generic_event_t>> pending_;
};

}  // namespace vantrel
