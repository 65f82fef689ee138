# INSTALL_LAYOUT, which a preset declares, says where an install puts its files:
#   gnu         the GNU install directories under the prefix, as Linux systems and their
#               packages have them: programs in bin/, documents in share/doc/<project>/,
#               manual pages in share/man/man<section>/;
#   one-folder  every file in the prefix itself, as an archive for Windows or WebAssembly
#               unpacks into one folder, with the manual pages as HTML.
# The install test and the package checks hold every install to the conventions of its
# layout, not to the install rules, so that a rule with a wrong destination fails them.
set(INSTALL_LAYOUT gnu CACHE STRING "Where an install puts its files: gnu or one-folder")
set_property(CACHE INSTALL_LAYOUT PROPERTY STRINGS gnu one-folder)
if(INSTALL_LAYOUT STREQUAL "one-folder")
    set(CMAKE_INSTALL_BINDIR . CACHE PATH "User executables (bin)")
    set(CMAKE_INSTALL_DOCDIR . CACHE PATH "Documentation root (DATAROOTDIR/doc/PROJECT_NAME)")
    set(MANUAL_PAGE_FORMAT html CACHE STRING "How the manual pages are installed: man, html or none")
elseif(NOT INSTALL_LAYOUT STREQUAL "gnu")
    message(FATAL_ERROR "INSTALL_LAYOUT is '${INSTALL_LAYOUT}', not gnu or one-folder")
endif()
include(GNUInstallDirs)
# The folders as this build resolves them (GNUInstallDirs leaves some cached empty), in
# the cache too, where the release reads the archives' layout (machinery/release.py).
set(PROJECT_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}" CACHE INTERNAL "Where the programs install")
set(PROJECT_INSTALL_DOCDIR "${CMAKE_INSTALL_DOCDIR}" CACHE INTERNAL "Where the documents install")
