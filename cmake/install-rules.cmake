# The programs, the license, the readme and the changelog; the manual pages
# (cmake/manual-pages.cmake) and the notices (cmake/components.cmake) install themselves.
# Nothing of the tests.
get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
# In the cache too, where the release reads it: the first is what its image runs.
set(PROJECT_PROGRAMS_LIST "${programs}" CACHE INTERNAL "The programs, in the order add_console_program made them")
install(TARGETS ${programs} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES LICENSE README.md CHANGELOG.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
