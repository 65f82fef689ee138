# The programs, the license, the readme and the changelog; the manual pages
# (cmake/manual-pages.cmake) and the notices (cmake/components.cmake) install themselves.
# Nothing of the tests.
include(GNUInstallDirs)
get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
# In the cache too, where the release reads it: the first is what its image runs.
set(PROJECT_PROGRAMS_LIST "${programs}" CACHE INTERNAL "The programs, in the order add_console_program made them")
install_programs_recorded("${CMAKE_INSTALL_BINDIR}" ${programs})
install_recorded("${CMAKE_INSTALL_DOCDIR}" LICENSE README.md CHANGELOG.md)
