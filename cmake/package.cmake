# `cpack -G DEB` in a build folder makes vantrel_<version>_<arch>.deb from the
# install rules, with what Debian asks of a package besides the programs: the
# copyright in the machine-readable form and a changelog entry. The shared
# libraries it links come from dpkg-shlibdeps; the programs it starts are
# named here.

# Who answers for the package: DEBFULLNAME and DEBEMAIL, as Debian's own tools
# read them, or whoever builds it says so with -DVANTREL_PACKAGE_MAINTAINER.
if(DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  string(STRIP "${maintainer}" maintainer)
else()
  # A placeholder that says what to set: .invalid is no real mail domain.
  set(maintainer "Vantrel maintainers <set-VANTREL_PACKAGE_MAINTAINER@vantrel.invalid>")
endif()
set(VANTREL_PACKAGE_MAINTAINER "${maintainer}" CACHE STRING "The Maintainer of the Debian package: Name <address>")
# The first Debian revision of this version; a package of the same version
# built again with changes would count it up.
set(VANTREL_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the package")
set(VANTREL_PACKAGE_VERSION ${PROJECT_VERSION}-${VANTREL_PACKAGE_RELEASE})

# The changelog's date honours SOURCE_DATE_EPOCH, so that a package can be
# built again byte for byte.
string(TIMESTAMP VANTREL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
vantrel_gzip(${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
add_custom_target(vantrel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_CONTACT "${VANTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VANTREL_PACKAGE_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop text services that run a script on the selected text")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantrel turns a script into a text service: select text in any
application, pick the service from a list or press its own hotkey, and the
script's answer replaces the selection. A script is any executable, which
gets the text on its standard input, or an AppleScript-style text file.
.
The services are started on demand by the D-Bus session bus. The vantrel
command makes, lists, performs and removes them, binds GNOME hotkeys to them
and shows their logs; each service's bundle carries a copy of the small
vantrel-service executable.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dbus starts the services; zenity shows their dialogs; xclip or wl-clipboard
# keep text on the clipboard after the command has ended.
# libplist, ICU and libxcb are opened when first needed, so dpkg-shlibdeps
# cannot see them; their sonames name Debian's packages.
string(REGEX MATCH "[0-9]+$" icu_major "${icu_soname}")
string(REGEX MATCH "[0-9]+$" plist_major "${plist_soname}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "dbus, zenity, xclip | wl-clipboard, libicu${icu_major}, libplist${plist_major} (>= 2.2.0), libxcb1, libxcb-xtest0")
include(CPack)
