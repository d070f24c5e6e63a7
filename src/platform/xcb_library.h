// libxcb and its XTest extension, opened the first time an X display is
// used: a `vantrel perform --text` never pays for loading them.
//
// Threads: Xcb() may be called from any thread; the first call loads.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace vantrel {

// The functions of libxcb and libxcb-xtest this program calls, each under
// its own name.
struct XcbFunctions {
  decltype(&xcb_connect) connect;
  decltype(&xcb_connection_has_error) connection_has_error;
  decltype(&xcb_disconnect) disconnect;
  decltype(&xcb_get_setup) get_setup;
  decltype(&xcb_setup_roots_iterator) setup_roots_iterator;
  decltype(&xcb_get_file_descriptor) get_file_descriptor;
  decltype(&xcb_get_maximum_request_length) get_maximum_request_length;
  decltype(&xcb_generate_id) generate_id;
  decltype(&xcb_flush) flush;
  decltype(&xcb_poll_for_event) poll_for_event;
  decltype(&xcb_request_check) request_check;
  decltype(&xcb_get_extension_data) get_extension_data;
  decltype(&xcb_create_window) create_window;
  decltype(&xcb_intern_atom) intern_atom;
  decltype(&xcb_intern_atom_reply) intern_atom_reply;
  decltype(&xcb_get_selection_owner) get_selection_owner;
  decltype(&xcb_get_selection_owner_reply) get_selection_owner_reply;
  decltype(&xcb_set_selection_owner) set_selection_owner;
  decltype(&xcb_convert_selection) convert_selection;
  decltype(&xcb_get_property) get_property;
  decltype(&xcb_get_property_reply) get_property_reply;
  decltype(&xcb_get_property_value) get_property_value;
  decltype(&xcb_get_property_value_length) get_property_value_length;
  decltype(&xcb_change_property) change_property;
  decltype(&xcb_change_property_checked) change_property_checked;
  decltype(&xcb_delete_property) delete_property;
  decltype(&xcb_change_window_attributes) change_window_attributes;
  decltype(&xcb_send_event) send_event;
  decltype(&xcb_get_input_focus) get_input_focus;
  decltype(&xcb_get_input_focus_reply) get_input_focus_reply;
  decltype(&xcb_query_tree) query_tree;
  decltype(&xcb_query_tree_reply) query_tree_reply;
  decltype(&xcb_get_keyboard_mapping) get_keyboard_mapping;
  decltype(&xcb_get_keyboard_mapping_reply) get_keyboard_mapping_reply;
  decltype(&xcb_get_keyboard_mapping_keysyms) get_keyboard_mapping_keysyms;
  decltype(&xcb_get_modifier_mapping) get_modifier_mapping;
  decltype(&xcb_get_modifier_mapping_reply) get_modifier_mapping_reply;
  decltype(&xcb_get_modifier_mapping_keycodes) get_modifier_mapping_keycodes;
  decltype(&xcb_query_keymap) query_keymap;
  decltype(&xcb_query_keymap_reply) query_keymap_reply;
  xcb_extension_t* test_id;
  decltype(&xcb_test_fake_input) test_fake_input;
};

// The loaded functions. A missing library ends the process with a line on
// standard error, as it would have at start; callers check DISPLAY first.
const XcbFunctions& Xcb();

}  // namespace vantrel
