// Reading and owning an X selection (PRIMARY, CLIPBOARD) as text, the way
// the inter-client conventions (ICCCM) have clients do it; a large text goes
// in INCR pieces both ways.
//
// Threads: as the X11Display used.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/x11_display.h"

namespace vantrel {

enum class SelectionProblem {
  kNone,
  kNoOwner,   // nothing is selected (or copied)
  kNoText,    // the owner offers no text (an image, files)
  kNoAnswer,  // the owner did not answer in time
};

struct SelectionReading {
  std::optional<std::string> text;  // UTF-8; set when problem is kNone
  SelectionProblem problem = SelectionProblem::kNone;
};

// The window that owns `selection` now; XCB_WINDOW_NONE when none does.
xcb_window_t SelectionOwnerOf(X11Display& display, xcb_atom_t selection);

// `selection`'s text: UTF8_STRING, else STRING (Latin-1, turned into UTF-8).
SelectionReading ReadSelectionText(X11Display& display, xcb_atom_t selection, XDeadline deadline);

// Offers a text as a selection while it lives, answering the requests that
// come for it.
class SelectionOffer {
 public:
  // Takes `selection` for `text`. nullopt when the server did not give it to
  // us (another client took it in the same instant, or no answer in time).
  static std::optional<SelectionOffer> Take(X11Display& display, xcb_atom_t selection, std::string text,
                                            XDeadline deadline);

  enum class Served {
    kToClient,  // a request for the text from the client asked for was answered whole
    kLost,      // another client took the selection
    kDeadline,
  };
  // Answers requests until one of the ends above; `client` is as
  // X11Display::ClientOf gives it, nullopt for any client.
  Served ServeUntil(XDeadline deadline, std::optional<uint32_t> client);

 private:
  // A text going to one requestor in INCR pieces.
  struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    size_t offset;
  };

  SelectionOffer(X11Display& display, xcb_atom_t selection, std::string text, xcb_timestamp_t time)
      : display_(&display), selection_(selection), text_(std::move(text)), time_(time) {}
  // true when the request was answered with the whole text at once (a
  // large one is sent in pieces: Continue says when it is done).
  bool Answer(const xcb_selection_request_event_t& request);
  // Sends the next piece after the requestor deleted the last; true when the
  // transfer ended with this piece.
  bool Continue(const xcb_property_notify_event_t& notify, uint32_t* finished_for);

  X11Display* display_;
  xcb_atom_t selection_;
  std::string text_;
  xcb_timestamp_t time_;
  std::vector<Transfer> transfers_;
};

}  // namespace vantrel
