# The layers of src/ and what each may use, lowest first. Each folder is a
# library that links only the layers under it, and every target compiles
# against an include root of its own that holds links to the folders it may
# use and no others: an include against the order fails to compile, and a
# declaration that dodges the include fails the link check (tests/layers/).
set(VANTREL_LAYERS base formats platform bus applescript locate service host)
# The layers each one builds on directly; what it may use is their closure.
set(VANTREL_LAYER_DEPENDS_base)
set(VANTREL_LAYER_DEPENDS_formats base)
set(VANTREL_LAYER_DEPENDS_platform formats)
set(VANTREL_LAYER_DEPENDS_bus platform)
set(VANTREL_LAYER_DEPENDS_applescript platform)
set(VANTREL_LAYER_DEPENDS_locate bus applescript)
set(VANTREL_LAYER_DEPENDS_service locate)
set(VANTREL_LAYER_DEPENDS_host service)
# The `vantrel` command and its helpers sit beside locate: they use the bus
# and the interpreter, never the service's own logic.
set(VANTREL_TOOL_LAYERS bus applescript)
# Fixtures of another folder of tests/ that a folder's tests use: the
# private bus and the services on it.
set(VANTREL_TEST_FIXTURES_desktop bus)
set(VANTREL_TEST_FIXTURES_install bus)

# `layers` and every layer under them, in VANTREL_LAYERS' order.
function(vantrel_layer_closure out)
  set(pending ${ARGN})
  set(found)
  while(pending)
    list(POP_FRONT pending layer)
    if(NOT layer IN_LIST VANTREL_LAYERS)
      message(FATAL_ERROR "'${layer}' is no layer of src/")
    endif()
    if(NOT layer IN_LIST found)
      list(APPEND found ${layer})
      list(APPEND pending ${VANTREL_LAYER_DEPENDS_${layer}})
    endif()
  endwhile()
  set(ordered)
  foreach(layer ${VANTREL_LAYERS})
    if(layer IN_LIST found)
      list(APPEND ordered ${layer})
    endif()
  endforeach()
  set(${out} ${ordered} PARENT_SCOPE)
endfunction()

# Gives `target` the include root `name` in the build folder, holding one
# link per folder: NAME -> FOLDER for each pair in LINKS. Made afresh at each
# configure, so a link taken out of a list is gone.
function(vantrel_include_root target name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  while(ARG_LINKS)
    list(POP_FRONT ARG_LINKS name folder)
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endwhile()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# The include root of a target that may use `layers` and what is under them.
function(vantrel_use_layers target)
  vantrel_layer_closure(layers ${ARGN})
  set(links)
  foreach(layer ${layers})
    list(APPEND links ${layer} ${CMAKE_SOURCE_DIR}/src/${layer})
  endforeach()
  vantrel_include_root(${target} ${target} LINKS ${links})
endfunction()

# One library per folder of src/, its sources picked up by glob so that a new
# file needs no edit here, linked to the layers it builds on and nothing else.
function(vantrel_layer_library layer)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cc$")
  set(target vantrel_${layer})
  add_library(${target} STATIC ${sources})
  set(depends)
  foreach(lower ${VANTREL_LAYER_DEPENDS_${layer}})
    list(APPEND depends vantrel_${lower})
  endforeach()
  target_link_libraries(${target} PUBLIC ${depends} ${ARG_LIBS})
  vantrel_use_layers(${target} ${layer})
endfunction()
