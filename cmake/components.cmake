# What went into the programs of a build that packages: the linker lists every file and
# archive member each link used (packaging/components.py runs the link), and the same
# script traces those to Debian's packages, their source packages and the project's
# license records (packaging/licenses/<source>.json). From that it writes the notices
# file installed beside LICENSE, and the .deb's copyright file; the .deb's Built-Using,
# the .rpm's License and Provides, and the bill of materials read its JSON. It asks dpkg,
# so a packaging build needs a Debian system; a build that does not package skips all this.
if(NOT PACKAGE_GENERATORS)
    return()
endif()

set(components_script "${PROJECT_SOURCE_DIR}/packaging/components.py")
set(components_dir "${PROJECT_BINARY_DIR}/components")
set(COMPONENTS_JSON "${components_dir}/components.json")
set(NOTICES_FILE "${components_dir}/NOTICES")
file(MAKE_DIRECTORY "${components_dir}")

get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
set(LINK_RECORDS)
foreach(program IN LISTS programs)
    set(record "${components_dir}/${program}.link.txt")
    set_property(TARGET ${program} PROPERTY CXX_LINKER_LAUNCHER
                 "${Python3_EXECUTABLE}" "${components_script}" link "${record}" --)
    list(APPEND LINK_RECORDS "${record}")
endforeach()

file(GLOB license_records CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/packaging/licenses/*.json")
add_custom_command(
    OUTPUT "${COMPONENTS_JSON}" "${NOTICES_FILE}" "${DEBIAN_COPYRIGHT}"
    COMMAND "${Python3_EXECUTABLE}" "${components_script}" resolve --licenses "${PROJECT_SOURCE_DIR}/packaging/licenses"
            --build-dir "${PROJECT_BINARY_DIR}" --json "${COMPONENTS_JSON}" ${LINK_RECORDS}
    COMMAND "${Python3_EXECUTABLE}" "${components_script}" notices --json "${COMPONENTS_JSON}"
            --project "${PROJECT_NAME}" --version "${PROJECT_VERSION}" --out "${NOTICES_FILE}"
    COMMAND "${Python3_EXECUTABLE}" "${components_script}" debian-copyright --json "${COMPONENTS_JSON}"
            --header "${DEBIAN_COPYRIGHT_HEADER}" --out "${DEBIAN_COPYRIGHT}"
    DEPENDS ${programs} ${license_records} "${components_script}" "${DEBIAN_COPYRIGHT_HEADER}"
    VERBATIM
)
add_custom_target(components ALL DEPENDS "${COMPONENTS_JSON}" "${NOTICES_FILE}" "${DEBIAN_COPYRIGHT}")
install(FILES "${NOTICES_FILE}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_LINKED_COMPONENTS_FILE "${COMPONENTS_JSON}")
