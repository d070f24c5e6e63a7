#include "platform/x11_selection.h"

#include <algorithm>

namespace vantrel {
namespace {

// Above this a text goes in INCR pieces: every X server takes a request of
// 256 KiB, and receivers are not all ready for the larger ones BIG-REQUESTS allows.
constexpr size_t kLargestWhole = 256 * 1024 - 64;
constexpr size_t kPieceSize = 64 * 1024;

constexpr uint8_t EventType(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

std::string Utf8FromLatin1(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xc0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return utf8;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The rest of an INCR transfer to our window: pieces until an empty one.
std::optional<std::string> ReceivePieces(X11Display& display, xcb_atom_t property, XDeadline deadline) {
  std::string text;
  for (;;) {
    const XcbOwned<xcb_generic_event_t> event = display.NextEvent(deadline);
    if (!event) return std::nullopt;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
    if (EventType(*event) != XCB_PROPERTY_NOTIFY || notify->window != display.window() || notify->atom != property ||
        notify->state != XCB_PROPERTY_NEW_VALUE) {
      continue;
    }
    const std::optional<X11Display::Property> piece = display.TakeProperty(display.window(), property, true);
    if (!piece) return std::nullopt;
    if (piece->bytes.empty()) return text;
    text += piece->bytes;
  }
}

}  // namespace

xcb_window_t SelectionOwnerOf(X11Display& display, xcb_atom_t selection) {
  const XcbFunctions& x = Xcb();
  const XcbOwned<xcb_get_selection_owner_reply_t> reply(x.get_selection_owner_reply(
      display.connection(), x.get_selection_owner(display.connection(), selection), nullptr));
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

SelectionReading ReadSelectionText(X11Display& display, xcb_atom_t selection, XDeadline deadline) {
  if (SelectionOwnerOf(display, selection) == XCB_WINDOW_NONE) return {std::nullopt, SelectionProblem::kNoOwner};
  const XcbFunctions& x = Xcb();
  const xcb_atom_t property = display.Atom("VANTREL_SELECTION");
  const xcb_atom_t incr = display.Atom("INCR");
  for (const xcb_atom_t target : {display.Atom("UTF8_STRING"), xcb_atom_t{XCB_ATOM_STRING}}) {
    x.convert_selection(display.connection(), display.window(), selection, target, property, XCB_CURRENT_TIME);
    std::optional<xcb_selection_notify_event_t> notified;
    while (!notified) {
      const XcbOwned<xcb_generic_event_t> event = display.NextEvent(deadline);
      if (!event) return {std::nullopt, SelectionProblem::kNoAnswer};
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      if (EventType(*event) == XCB_SELECTION_NOTIFY && notify->requestor == display.window() &&
          notify->selection == selection) {
        notified = *notify;
      }
    }
    if (notified->property == XCB_ATOM_NONE) continue;
    std::optional<X11Display::Property> value = display.TakeProperty(display.window(), property, true);
    if (!value) continue;
    if (value->type == incr) {
      std::optional<std::string> whole = ReceivePieces(display, property, deadline);
      if (!whole) return {std::nullopt, SelectionProblem::kNoAnswer};
      value->bytes = std::move(*whole);
    }
    if (target == XCB_ATOM_STRING) value->bytes = Utf8FromLatin1(value->bytes);
    return {std::move(value->bytes), SelectionProblem::kNone};
  }
  return {std::nullopt, SelectionProblem::kNoText};
}

std::optional<SelectionOffer> SelectionOffer::Take(X11Display& display, xcb_atom_t selection, std::string text,
                                                   XDeadline deadline) {
  // A selection is taken at a time the server gave, never "now", so that
  // requests made before it are told apart.
  const std::optional<xcb_timestamp_t> time = display.ServerTime(deadline);
  if (!time) return std::nullopt;
  Xcb().set_selection_owner(display.connection(), display.window(), selection, *time);
  if (SelectionOwnerOf(display, selection) != display.window()) return std::nullopt;
  return SelectionOffer(display, selection, std::move(text), *time);
}

SelectionOffer::Served SelectionOffer::ServeUntil(XDeadline deadline, std::optional<uint32_t> client) {
  const auto wanted = [&](xcb_window_t requestor) { return !client || display_->ClientOf(requestor) == *client; };
  for (;;) {
    const XcbOwned<xcb_generic_event_t> event = display_->NextEvent(deadline);
    if (!event) return display_->Broken() ? Served::kLost : Served::kDeadline;
    switch (EventType(*event)) {
      case XCB_SELECTION_REQUEST: {
        const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
        if (request.selection != selection_ || request.owner != display_->window()) break;
        if (Answer(request) && wanted(request.requestor)) return Served::kToClient;
        break;
      }
      case XCB_SELECTION_CLEAR: {
        const auto& clear = *reinterpret_cast<const xcb_selection_clear_event_t*>(event.get());
        if (clear.selection == selection_) return Served::kLost;
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        uint32_t finished_for = XCB_WINDOW_NONE;
        if (Continue(*reinterpret_cast<const xcb_property_notify_event_t*>(event.get()), &finished_for) &&
            wanted(finished_for)) {
          return Served::kToClient;
        }
        break;
      }
    }
  }
}

bool SelectionOffer::Answer(const xcb_selection_request_event_t& request) {
  const XcbFunctions& x = Xcb();
  xcb_connection_t* c = display_->connection();
  // Clients from before ICCCM 2 name no property: the target stands for it.
  const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  const xcb_atom_t utf8 = display_->Atom("UTF8_STRING");
  const xcb_atom_t targets = display_->Atom("TARGETS");
  const xcb_atom_t timestamp = display_->Atom("TIMESTAMP");
  const xcb_atom_t text_plain = display_->Atom("text/plain;charset=utf-8");
  const xcb_atom_t text = display_->Atom("TEXT");
  const bool ascii = IsAscii(text_);

  bool whole_text = false;
  bool answered = true;
  if (request.target == targets) {
    std::vector<xcb_atom_t> offered{targets, timestamp, utf8, text_plain, text};
    if (ascii) offered.push_back(XCB_ATOM_STRING);
    x.change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(offered.size()), offered.data());
  } else if (request.target == timestamp) {
    x.change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time_);
  } else if (request.target == utf8 || request.target == text_plain || request.target == text ||
             (request.target == XCB_ATOM_STRING && ascii)) {
    const xcb_atom_t type = request.target == text ? utf8 : request.target;
    if (text_.size() > kLargestWhole) {
      const uint32_t size = static_cast<uint32_t>(std::min<size_t>(text_.size(), UINT32_MAX));
      x.change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, display_->Atom("INCR"), 32, 1, &size);
      const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      x.change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
      transfers_.push_back(Transfer{request.requestor, property, type, 0});
    } else {
      x.change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                        static_cast<uint32_t>(text_.size()), text_.data());
      whole_text = true;
    }
  } else {
    answered = false;  // MULTIPLE and the types we do not have
  }

  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = answered ? property : xcb_atom_t{XCB_ATOM_NONE};
  x.send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  x.flush(c);
  return whole_text;
}

bool SelectionOffer::Continue(const xcb_property_notify_event_t& notify, uint32_t* finished_for) {
  if (notify.state != XCB_PROPERTY_DELETE) return false;
  const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == notify.window && t.property == notify.atom;
  });
  if (transfer == transfers_.end()) return false;
  const XcbFunctions& x = Xcb();
  // The piece after the last is empty, which tells the requestor it has all.
  const size_t length = std::min(kPieceSize, text_.size() - transfer->offset);
  x.change_property(display_->connection(), XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                    transfer->type, 8, static_cast<uint32_t>(length), text_.data() + transfer->offset);
  x.flush(display_->connection());
  if (length > 0) {
    transfer->offset += length;
    return false;
  }
  *finished_for = transfer->requestor;
  transfers_.erase(transfer);
  return true;
}

}  // namespace vantrel
