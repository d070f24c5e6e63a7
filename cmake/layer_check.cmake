# The check that the layers hold:
#  Layers.Includes  every #include of src/, tools/, tests/, bench/ and fuzz/
#                   against the order (cmake/layer_includes.py);
#  Layers.Links     each layer's library, every object of it pulled in, linked
#                   against only the layers it builds on: a call into a layer
#                   it may not use is an undefined reference;
#  Layers.NoSystemCallsBelowPlatform  base and formats call no function that
#                   reaches the operating system.
# Each scope: a folder, the layers its files may include, and the folders of
# tests/ they may include, as a line of the rules file.
set(scopes)
function(vantrel_scope folder layers test_folders)
  string(REPLACE ";" " " layers "${layers}")
  string(REPLACE ";" " " test_folders "${test_folders}")
  set(scopes ${scopes} "${folder}\t${layers}\t${test_folders}" PARENT_SCOPE)
endfunction()
foreach(layer ${VANTREL_LAYERS})
  vantrel_layer_closure(layers ${layer})
  vantrel_scope(src/${layer} "${layers}" "")
endforeach()
vantrel_layer_closure(tool_layers ${VANTREL_TOOL_LAYERS})
vantrel_layer_closure(all_layers host)
vantrel_layer_closure(platform_layers platform)
vantrel_scope(tools/vantrel "${tool_layers}" "")
vantrel_scope(bench "${all_layers}" "")
vantrel_scope(fuzz "${tool_layers}" "")
vantrel_scope(tests/support "${platform_layers}" "support")
vantrel_scope(tests/helpers "${platform_layers}" "")
file(GLOB test_folders LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
foreach(folder ${test_folders})
  get_filename_component(area ${folder} NAME)
  if(NOT IS_DIRECTORY ${folder} OR area STREQUAL "support" OR area STREQUAL "helpers")
    continue()
  endif()
  if(area IN_LIST VANTREL_LAYERS)
    vantrel_layer_closure(layers ${area})
  else()
    set(layers ${tool_layers})
  endif()
  vantrel_scope(tests/${area} "${layers}" "support;${area};${VANTREL_TEST_FIXTURES_${area}}")
endforeach()
list(JOIN scopes "\n" text)
file(WRITE ${CMAKE_BINARY_DIR}/layer_scopes.tsv "${text}\n")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME Layers.Includes
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/layer_includes.py
                 ${CMAKE_BINARY_DIR}/layer_scopes.tsv ${CMAKE_SOURCE_DIR})

add_custom_target(vantrel_layer_links)
foreach(layer ${VANTREL_LAYERS})
  set(target vantrel_layer_link_${layer})
  add_executable(${target} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/layer_link_main.cc)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vantrel_${layer}>")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-links)
  add_dependencies(vantrel_layer_links ${target})
endforeach()
add_test(NAME Layers.Links COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target vantrel_layer_links)
# The include check itself, on a small tree of right and wrong includes.
add_test(NAME Layers.IncludeCheckNamesWrongIncludes
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/layer_includes_test.py
                 ${CMAKE_SOURCE_DIR}/cmake/layer_includes.py)
# base and formats never touch the operating system: no library of theirs
# calls a function that reaches it (files, libraries, environment, processes).
add_test(NAME Layers.NoSystemCallsBelowPlatform
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM}
                 "-DLIBRARIES=$<TARGET_FILE:vantrel_base>;$<TARGET_FILE:vantrel_formats>"
                 -P ${CMAKE_SOURCE_DIR}/cmake/no_system_calls.cmake)
