#include "platform/xcb_library.h"

#include "platform/shared_library.h"

namespace vantrel {
namespace {

XcbFunctions Load() {
  static const SharedLibrary xcb(VANTREL_XCB_SONAME);
  static const SharedLibrary xtest(VANTREL_XCB_XTEST_SONAME);
  XcbFunctions f;
#define VANTREL_XCB(name) f.name = xcb.Function<decltype(f.name)>("xcb_" #name)
  VANTREL_XCB(connect);
  VANTREL_XCB(connection_has_error);
  VANTREL_XCB(disconnect);
  VANTREL_XCB(get_setup);
  VANTREL_XCB(setup_roots_iterator);
  VANTREL_XCB(get_file_descriptor);
  VANTREL_XCB(get_maximum_request_length);
  VANTREL_XCB(generate_id);
  VANTREL_XCB(flush);
  VANTREL_XCB(poll_for_event);
  VANTREL_XCB(request_check);
  VANTREL_XCB(get_extension_data);
  VANTREL_XCB(create_window);
  VANTREL_XCB(intern_atom);
  VANTREL_XCB(intern_atom_reply);
  VANTREL_XCB(get_selection_owner);
  VANTREL_XCB(get_selection_owner_reply);
  VANTREL_XCB(set_selection_owner);
  VANTREL_XCB(convert_selection);
  VANTREL_XCB(get_property);
  VANTREL_XCB(get_property_reply);
  VANTREL_XCB(get_property_value);
  VANTREL_XCB(get_property_value_length);
  VANTREL_XCB(change_property);
  VANTREL_XCB(change_property_checked);
  VANTREL_XCB(delete_property);
  VANTREL_XCB(change_window_attributes);
  VANTREL_XCB(send_event);
  VANTREL_XCB(get_input_focus);
  VANTREL_XCB(get_input_focus_reply);
  VANTREL_XCB(query_tree);
  VANTREL_XCB(query_tree_reply);
  VANTREL_XCB(get_keyboard_mapping);
  VANTREL_XCB(get_keyboard_mapping_reply);
  VANTREL_XCB(get_keyboard_mapping_keysyms);
  VANTREL_XCB(get_modifier_mapping);
  VANTREL_XCB(get_modifier_mapping_reply);
  VANTREL_XCB(get_modifier_mapping_keycodes);
  VANTREL_XCB(query_keymap);
  VANTREL_XCB(query_keymap_reply);
#undef VANTREL_XCB
  f.test_id = xtest.Function<xcb_extension_t*>("xcb_test_id");
  f.test_fake_input = xtest.Function<decltype(f.test_fake_input)>("xcb_test_fake_input");
  return f;
}

}  // namespace

const XcbFunctions& Xcb() {
  static const XcbFunctions functions = Load();
  return functions;
}

}  // namespace vantrel
