// libplist's functions that the property-list codec calls, as a table. The
// codec never opens a library itself: the platform layer opens libplist the
// first time a program needs it (platform/plist_library.h) and hands the
// table in, so that a program reading no property list never loads it.
#pragma once

#include <plist/plist.h>

#define VANTREL_PLIST_FUNCTIONS(X)                                                                \
  X(plist_array_append_item) X(plist_array_get_size) X(plist_array_new_iter)                      \
  X(plist_array_next_item) X(plist_dict_get_size) X(plist_dict_new_iter) X(plist_dict_next_item)  \
  X(plist_dict_set_item) X(plist_free) X(plist_from_bin) X(plist_from_memory) X(plist_from_xml)   \
  X(plist_get_bool_val) X(plist_get_data_ptr) X(plist_get_node_type) X(plist_get_real_val)        \
  X(plist_get_string_ptr) X(plist_get_uid_val) X(plist_get_uint_val) X(plist_new_array)           \
  X(plist_new_bool) X(plist_new_data) X(plist_new_dict) X(plist_new_real) X(plist_new_string)     \
  X(plist_new_uint) X(plist_to_bin) X(plist_to_xml)

namespace vantrel::plist {

struct Library {
#define VANTREL_PLIST_MEMBER(name) decltype(&::name) name;
  VANTREL_PLIST_FUNCTIONS(VANTREL_PLIST_MEMBER)
#undef VANTREL_PLIST_MEMBER
};

}  // namespace vantrel::plist
