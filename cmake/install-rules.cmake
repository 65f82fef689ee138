# The programs, their manual pages (cmake/manual-pages.cmake), the license, the readme
# and the changelog; nothing of the tests.
include(GNUInstallDirs)
get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
install(TARGETS ${programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES LICENSE README.md CHANGELOG.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
