# The .rpm (included by cmake/packaging.cmake), named with RPM's own architecture names, which are the processor's (as
# `uname -m` prints it) except where a preset names another.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
if(NOT CPACK_RPM_PACKAGE_ARCHITECTURE)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE "${CMAKE_SYSTEM_PROCESSOR}")
endif()
# The License tag is the SPDX expression of everything in the package
# (cmake/cpack/project-config.cmake).
set(CPACK_PROJECT_LICENSE "${PROJECT_LICENSE}")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${package_description}")
# Installed in /usr, as a distribution's own packages are, not relocatable elsewhere.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# rpm reads dependencies off the programs; a static PIE has a dynamic section with a
# GNU hash table, which rpm takes for a need of the dynamic loader (rtld(GNU_HASH))
# that the program does not have.
if(NOT PROGRAM_LINKAGE STREQUAL "dynamic")
    set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
endif()
set(rpm_release 1)
set(CPACK_RPM_PACKAGE_RELEASE ${rpm_release})
write_package_changelog(rpm "${PROJECT_BINARY_DIR}/packaging/rpm/changelog"
                        --maintainer "${PACKAGE_CONTACT}" --release ${rpm_release})
set(CPACK_RPM_CHANGELOG_FILE "${PROJECT_BINARY_DIR}/packaging/rpm/changelog")
# rpmlint's settings: the licenses it accepts are the project's and those of the license
# records, and what it would say of the declared linkage is filtered, with the reason.
if("RPM" IN_LIST PACKAGE_GENERATORS)
    set(license_expressions "${PROJECT_LICENSE}")
    foreach(record IN LISTS license_records)
        file(READ "${record}" json)
        string(JSON expression GET "${json}" license)
        list(APPEND license_expressions "${expression}")
    endforeach()
    foreach(kind IN ITEMS licenses exceptions)
        execute_process(
            COMMAND ${MACHINERY} machinery.spdx ${kind} ${license_expressions}
            OUTPUT_VARIABLE names
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY
        )
        string(REPLACE "\n" ";" names "${names}")
        list(TRANSFORM names REPLACE "^(.+)$" "\"\\1\"")
        list(JOIN names ", " rpmlint_${kind})
    endforeach()
    set(RPMLINT_LICENSES "${rpmlint_licenses}")
    set(RPMLINT_LICENSE_EXCEPTIONS "${rpmlint_exceptions}")
    set(RPMLINT_LINKAGE_FILTERS "")
    if(PROGRAM_LINKAGE MATCHES "^static")
        string(APPEND RPMLINT_LINKAGE_FILTERS
               "    # The programs are static on purpose (PROGRAM_LINKAGE): they load no shared library,\n"
               "    # so that the same file runs on any Linux of its processor.\n"
               "    \"statically-linked-binary\",\n")
    endif()
    if(PROGRAM_LINKAGE STREQUAL "static")
        string(APPEND RPMLINT_LINKAGE_FILTERS
               "    # The preset declares a static program at a fixed address, where the C library has no\n"
               "    # start-up file for a static PIE (rcrt1.o); the binary check holds it to that.\n"
               "    \"position-independent-executable-suggested\",\n")
    endif()
    set(RPMLINT_CONFIG "${PROJECT_BINARY_DIR}/packaging/rpm/rpmlint.toml")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/rpm/rpmlint.toml.in" "${RPMLINT_CONFIG}" @ONLY)
endif()
# The manual's folders belong to the system, like the others CPack leaves out.
get_property(manual_pages GLOBAL PROPERTY PROJECT_MANUAL_PAGES)
set(manual_folders "/usr/${CMAKE_INSTALL_MANDIR}")
foreach(page IN LISTS manual_pages)
    string(REGEX MATCH "[1-9]$" section "${page}")
    list(APPEND manual_folders "/usr/${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()
list(REMOVE_DUPLICATES manual_folders)
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${manual_folders})
# The .rpm installs under /usr, CPack's default for it.
set(CPACK_RPM_USER_FILELIST
    "%license /usr/${CMAKE_INSTALL_DOCDIR}/LICENSE"
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/README.md"
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/CHANGELOG.md"
)
# Reproducible too: the build time and every file's time from SOURCE_DATE_EPOCH, a fixed
# build host, and no /usr/lib/.build-id links, which would only repeat the programs.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define packager ${PACKAGE_CONTACT}
%define _build_id_links none")
