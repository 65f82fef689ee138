# Each Windows program of a build that packages carries a version resource, so that
# Windows shows its product, version, description and copyright in the file's
# properties, and Windows Installer compares versions when an upgrade replaces it. It is
# packaging/windows/version.rc.in filled in with the project's version, the program's
# summary (its manual page's .Nd), the packages' vendor, and the project's copyright and
# license (.reuse/dep5, cmake/components.cmake), compiled by the toolchain's resource
# compiler apart from the program's C++ source, whose compiler options it does not take.
if(NOT WIN32 OR NOT PACKAGE_GENERATORS)
    return()
endif()
enable_language(RC)
get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
get_property(summaries GLOBAL PROPERTY PROJECT_PROGRAM_SUMMARIES)
foreach(program IN LISTS programs)
    set(program_description "${program}")
    foreach(summary IN LISTS summaries)
        if(summary MATCHES "^${program}: (.+)$")
            set(program_description "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(resource "${PROJECT_BINARY_DIR}/resources/${program}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in" "${resource}" @ONLY)
    add_library(${program}-version OBJECT "${resource}")
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:${program}-version>)
endforeach()
