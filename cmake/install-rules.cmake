# The programs, the license, the readme and the changelog; the manual pages
# (cmake/manual-pages.cmake) and the notices (cmake/components.cmake) install themselves.
# Nothing of the tests.
include(GNUInstallDirs)
get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
install_programs_recorded("${CMAKE_INSTALL_BINDIR}" ${programs})
install_recorded("${CMAKE_INSTALL_DOCDIR}" LICENSE README.md CHANGELOG.md)
