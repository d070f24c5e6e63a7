#include "platform/x11_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vantrel {
namespace {

constexpr uint32_t kShiftKeysym = 0xffe1;

struct KeyPress {
  xcb_keycode_t keycode;
  bool shifted;  // the keysym is on the key's second level
};

class KeyboardMap {
 public:
  explicit KeyboardMap(X11Display& display) {
    const XcbFunctions& x = Xcb();
    const xcb_setup_t* setup = x.get_setup(display.connection());
    first_ = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    reply_.reset(x.get_keyboard_mapping_reply(
        display.connection(), x.get_keyboard_mapping(display.connection(), first_, count), nullptr));
    if (reply_) {
      keysyms_ = x.get_keyboard_mapping_keysyms(reply_.get());
      keycodes_ = count;
    }
  }

  std::optional<KeyPress> Find(uint32_t keysym) const {
    const int per_key = reply_ ? reply_->keysyms_per_keycode : 0;
    for (int level = 0; level < std::min(per_key, 2); ++level) {
      for (int key = 0; key < keycodes_; ++key) {
        if (keysyms_[key * per_key + level] == keysym) {
          return KeyPress{static_cast<xcb_keycode_t>(first_ + key), level == 1};
        }
      }
    }
    return std::nullopt;
  }

 private:
  xcb_keycode_t first_ = 0;
  int keycodes_ = 0;
  XcbOwned<xcb_get_keyboard_mapping_reply_t> reply_;
  const xcb_keysym_t* keysyms_ = nullptr;
};

void FakeKey(X11Display& display, uint8_t type, xcb_keycode_t keycode) {
  Xcb().test_fake_input(display.connection(), type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

// Lets go of every modifier key the keyboard holds down now.
void ReleaseHeldModifiers(X11Display& display) {
  const XcbFunctions& x = Xcb();
  xcb_connection_t* c = display.connection();
  const XcbOwned<xcb_query_keymap_reply_t> held(x.query_keymap_reply(c, x.query_keymap(c), nullptr));
  const XcbOwned<xcb_get_modifier_mapping_reply_t> modifiers(
      x.get_modifier_mapping_reply(c, x.get_modifier_mapping(c), nullptr));
  if (!held || !modifiers) return;
  const xcb_keycode_t* keycodes = x.get_modifier_mapping_keycodes(modifiers.get());
  for (int i = 0; i < 8 * modifiers->keycodes_per_modifier; ++i) {
    const xcb_keycode_t keycode = keycodes[i];
    if (keycode != 0 && (held->keys[keycode / 8] & (1 << (keycode % 8))) != 0) {
      FakeKey(display, XCB_KEY_RELEASE, keycode);
    }
  }
}

}  // namespace

std::optional<xcb_window_t> FocusedWindow(X11Display& display) {
  const XcbFunctions& x = Xcb();
  const XcbOwned<xcb_get_input_focus_reply_t> focus(
      x.get_input_focus_reply(display.connection(), x.get_input_focus(display.connection()), nullptr));
  if (focus && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != XCB_WINDOW_NONE &&
      focus->focus != display.root()) {
    return focus->focus;
  }
  const std::optional<X11Display::Property> active =
      display.TakeProperty(display.root(), display.Atom("_NET_ACTIVE_WINDOW"), false);
  if (!active || active->bytes.size() < 4) return std::nullopt;
  xcb_window_t window = XCB_WINDOW_NONE;
  std::memcpy(&window, active->bytes.data(), sizeof window);
  if (window == XCB_WINDOW_NONE) return std::nullopt;
  return window;
}

std::optional<std::string> WindowClass(X11Display& display, xcb_window_t window) {
  const XcbFunctions& x = Xcb();
  // A window manager's frame sits between the application's window and the root.
  for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE && window != display.root(); ++depth) {
    const std::optional<X11Display::Property> names = display.TakeProperty(window, XCB_ATOM_WM_CLASS, false);
    if (names) {
      // "instance\0class\0"
      const size_t end_of_instance = names->bytes.find('\0');
      if (end_of_instance == std::string::npos) return std::nullopt;
      const std::string rest = names->bytes.substr(end_of_instance + 1);
      return rest.substr(0, rest.find('\0'));
    }
    const XcbOwned<xcb_query_tree_reply_t> tree(
        x.query_tree_reply(display.connection(), x.query_tree(display.connection(), window), nullptr));
    if (!tree) return std::nullopt;
    window = tree->parent;
  }
  return std::nullopt;
}

bool SendChordWithXTest(X11Display& display, const std::vector<uint32_t>& keysyms, std::string* reason) {
  const XcbFunctions& x = Xcb();
  const xcb_query_extension_reply_t* xtest = x.get_extension_data(display.connection(), x.test_id);
  if (xtest == nullptr || xtest->present == 0) {
    *reason = "the X server has no XTest extension";
    return false;
  }
  const KeyboardMap keyboard(display);
  std::vector<xcb_keycode_t> presses;
  for (const uint32_t keysym : keysyms) {
    const std::optional<KeyPress> key = keyboard.Find(keysym);
    if (!key) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", keysym);
      *reason = std::string("no key of the keyboard gives the keysym ") + hex;
      return false;
    }
    if (key->shifted) {
      const std::optional<KeyPress> shift = keyboard.Find(kShiftKeysym);
      if (shift) presses.push_back(shift->keycode);
    }
    presses.push_back(key->keycode);
  }
  ReleaseHeldModifiers(display);
  for (const xcb_keycode_t keycode : presses) FakeKey(display, XCB_KEY_PRESS, keycode);
  for (auto it = presses.rbegin(); it != presses.rend(); ++it) FakeKey(display, XCB_KEY_RELEASE, *it);
  display.Sync();
  return true;
}

}  // namespace vantrel
