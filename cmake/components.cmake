# What went into the programs of a build that packages: the linker lists every file and
# archive member each link used (machinery/components.py runs the link), and the same
# script traces those to Debian's packages, their source packages and the project's
# license records (packaging/licenses/<source>.json). From that it writes the notices
# file installed beside LICENSE, and the .deb's copyright file; the .deb's Built-Using,
# the .rpm's License and Provides, and the bill of materials read its JSON. It asks dpkg,
# so a packaging build needs a Debian system; a build that does not package skips all this.
#
# PROJECT_LICENSE, the project's own license as an SPDX expression, is the one the REUSE
# file .reuse/dep5 gives every file of the project; everything a package says of the
# project's license comes from it. PROJECT_COPYRIGHT is that file's copyright of it.
if(NOT PACKAGE_GENERATORS)
    return()
endif()

# What every program must be found built from, by the names the license records provide:
# the package checks hold each link to it, so that a link record that lost, say, the C
# library fails them rather than passing for a program built from less.
set(RUNTIME_LIBRARIES "" CACHE STRING
    "The runtime libraries every program is linked with, as the license records name them (provides)")
if(NOT RUNTIME_LIBRARIES)
    message(FATAL_ERROR "A build that packages declares RUNTIME_LIBRARIES, the runtime libraries its "
                        "programs are linked with (packaging/licenses/*.json name them in provides)")
endif()

set(components_script "${PROJECT_SOURCE_DIR}/machinery/components.py")
set(reuse_file "${PROJECT_SOURCE_DIR}/.reuse/dep5")
execute_process(
    COMMAND ${MACHINERY} machinery.components project-license --dep5 "${reuse_file}"
    OUTPUT_VARIABLE PROJECT_LICENSE
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY
)
execute_process(
    COMMAND ${MACHINERY} machinery.components project-copyright --dep5 "${reuse_file}"
    OUTPUT_VARIABLE PROJECT_COPYRIGHT
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY
)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${reuse_file}")
# Also in the cache, where the release reads it (machinery/release.py).
set(PROJECT_LICENSE "${PROJECT_LICENSE}" CACHE INTERNAL "The project's own license, an SPDX expression")
set(components_dir "${PROJECT_BINARY_DIR}/components")
set(COMPONENTS_JSON "${components_dir}/components.json")
set(NOTICES_FILE "${components_dir}/NOTICES")
file(MAKE_DIRECTORY "${components_dir}")

get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
set(LINK_RECORDS)
foreach(program IN LISTS programs)
    set(record "${components_dir}/${program}.link.txt")
    set_property(TARGET ${program} PROPERTY CXX_LINKER_LAUNCHER
                 ${MACHINERY} machinery.components link "${record}" --)
    list(APPEND LINK_RECORDS "${record}")
endforeach()

file(GLOB license_records CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/packaging/licenses/*.json")
add_custom_command(
    OUTPUT "${COMPONENTS_JSON}" "${NOTICES_FILE}" "${DEBIAN_COPYRIGHT}"
    COMMAND ${MACHINERY} machinery.components resolve --licenses "${PROJECT_SOURCE_DIR}/packaging/licenses"
            --build-dir "${PROJECT_BINARY_DIR}" --json "${COMPONENTS_JSON}" ${LINK_RECORDS}
    COMMAND ${MACHINERY} machinery.components notices --json "${COMPONENTS_JSON}"
            --project "${PROJECT_NAME}" --version "${PROJECT_VERSION}" --dep5 "${reuse_file}" --out "${NOTICES_FILE}"
    COMMAND ${MACHINERY} machinery.components debian-copyright --json "${COMPONENTS_JSON}"
            --dep5 "${reuse_file}" --license-text "${PROJECT_SOURCE_DIR}/LICENSE" --contact "${PACKAGE_CONTACT}"
            --out "${DEBIAN_COPYRIGHT}" --programs-folder "usr/${CMAKE_INSTALL_BINDIR}"
    DEPENDS ${programs} ${license_records} "${components_script}" "${reuse_file}" "${PROJECT_SOURCE_DIR}/LICENSE"
    VERBATIM
)
add_custom_target(components ALL DEPENDS "${COMPONENTS_JSON}" "${NOTICES_FILE}" "${DEBIAN_COPYRIGHT}")
install(FILES "${NOTICES_FILE}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_LINKED_COMPONENTS_FILE "${COMPONENTS_JSON}")
