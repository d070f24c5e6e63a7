# What `cmake --install` and the Debian package put where, and the build-tree
# files they need: the stripped service executable and the man pages.
include(GNUInstallDirs)

# Every bundle carries a copy of the service executable, so `vantrel create`
# copies this stripped one: build/lib/vantrel/ mirrors the installed
# lib/vantrel/, and `vantrel` looks in ../lib/vantrel/ beside its own folder.
set(VANTREL_STRIPPED_SERVICE ${CMAKE_BINARY_DIR}/lib/vantrel/vantrel-service)
add_custom_command(TARGET vantrel-service POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib/vantrel
  COMMAND ${CMAKE_STRIP} --strip-all -o ${VANTREL_STRIPPED_SERVICE} $<TARGET_FILE:vantrel-service>
  COMMENT "Stripping vantrel-service for the bundles"
  VERBATIM)

# Man pages made from the programs' own --help and --version, so they always
# match them, and the bundle's page written by hand; installed compressed, as
# Debian keeps them.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_pages)
set(vantrel_description "list, perform, create and remove desktop text services")
set(vantrel-service_description "the executable inside every text-service bundle")
foreach(program vantrel vantrel-service)
  if(NOT TARGET ${program})
    continue()
  endif()
  add_custom_command(OUTPUT ${man_dir}/${program}.1
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
            -DDESCRIPTION=${${program}_description}
            -DOUTPUT=${man_dir}/${program}.1 -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Writing the man page ${program}(1)"
    VERBATIM)
  list(APPEND man_pages ${man_dir}/${program}.1)
endforeach()
configure_file(man/vantrel-service.5 ${man_dir}/vantrel-service.5 COPYONLY)
list(APPEND man_pages ${man_dir}/vantrel-service.5)

# -n leaves out the name and time, so the same page compresses the same.
function(vantrel_gzip file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${GZIP} -9nkf ${file}
    DEPENDS ${file}
    VERBATIM)
endfunction()
set(compressed_man_pages)
foreach(page ${man_pages})
  vantrel_gzip(${page})
  list(APPEND compressed_man_pages ${page}.gz)
endforeach()

add_custom_target(vantrel_man_pages ALL DEPENDS ${compressed_man_pages})

if(TARGET vantrel)
  install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS vantrel-script-check RUNTIME DESTINATION lib/vantrel)
endif()
install(PROGRAMS ${VANTREL_STRIPPED_SERVICE} DESTINATION lib/vantrel)
foreach(page ${compressed_man_pages})
  string(REGEX MATCH "[0-9]\\.gz$" section ${page})
  string(SUBSTRING ${section} 0 1 section)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES completions/vantrel.bash DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME vantrel)
install(FILES completions/vantrel.fish DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
# Debian's zsh looks in vendor-completions under /usr, and in site-functions
# under /usr/local and elsewhere; the prefix is known only at install time.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(zsh_folder vendor-completions)
  else()
    set(zsh_folder site-functions)
  endif()
  file(INSTALL ${CMAKE_SOURCE_DIR}/completions/_vantrel
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/zsh/\${zsh_folder}\")
")
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)

# The install tests run cmake and cpack on this build folder.
if(TARGET install_tests)
  target_compile_definitions(install_tests PRIVATE VANTREL_CMAKE="${CMAKE_COMMAND}"
                             VANTREL_CPACK="${CMAKE_CPACK_COMMAND}" VANTREL_VERSION="${PROJECT_VERSION}")
  add_dependencies(install_tests vantrel vantrel-script-check vantrel-service vantrel_man_pages)
endif()
