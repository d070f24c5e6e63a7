# `cpack -G DEB` in the build folder makes vantrel_<version>_<arch>.deb from the
# install rules. The shared libraries it links come from dpkg-shlibdeps; the
# programs it starts are named here.
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_CONTACT "Vantrel maintainers <vantrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop text services: run a script on the selected text")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantrel turns a script (any executable, or an AppleScript-style text file) into a text service
that any application's selection can be sent to, started on demand by the D-Bus session bus.
The vantrel command makes, lists, performs and removes services.")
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
