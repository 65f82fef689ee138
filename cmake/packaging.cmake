# Packages of the installed programs, made by CPack in a build tree. PACKAGE_GENERATORS,
# set by the presets that package, names the kinds (TGZ, DEB and RPM for Linux, ZIP for
# Windows); the tests labelled "package" check each of them once it is made. Every package
# file is named after the system and processor it is for, and gets a SHA256 checksum file
# beside it.
set(PACKAGE_CONTACT "teagate-greetline packager <packager@example.org>"
    CACHE STRING "Name and e-mail address of whoever makes the packages: the Maintainer of the .deb")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "the teagate-greetline authors")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
if(NOT CPACK_SYSTEM_NAME)
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
set(PACKAGE_GENERATORS "" CACHE STRING
    "The packages the package step makes and the package checks test, e.g. TGZ;DEB;RPM (empty: TGZ, unchecked)")
set(CPACK_GENERATOR ${PACKAGE_GENERATORS})
if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_STRIP_FILES ON)
# Folders as Debian's packages have them, whatever the umask of whoever packages.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# Reproducible packages: every time recorded in them is SOURCE_DATE_EPOCH, taken from the
# last commit when the caller does not set it (cmake/cpack/project-config.cmake applies it).
set(CPACK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
find_package(Git QUIET)
if(CPACK_SOURCE_DATE_EPOCH STREQUAL "" AND EXISTS "${PROJECT_SOURCE_DIR}/.git" AND Git_FOUND)
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        OUTPUT_VARIABLE CPACK_SOURCE_DATE_EPOCH
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
    )
endif()
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack/project-config.cmake")
# The commit the packages are made from, which their bills of materials name.
set(CPACK_PROJECT_COMMIT "")
if(EXISTS "${PROJECT_SOURCE_DIR}/.git" AND Git_FOUND)
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        OUTPUT_VARIABLE CPACK_PROJECT_COMMIT
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
    )
endif()
# Each run of a generator lists the files it made (cmake/cpack/package-list.cmake), so
# that the package checks and the release take exactly those, never a leftover.
# The .deb gains its Built-Using field first; then every binary package gets its bill of
# materials, <package>.cdx.json.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack/sorted-archive.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/cpack/debian-built-using.cmake"
    "${PROJECT_SOURCE_DIR}/cmake/cpack/bill-of-materials.cmake" "${PROJECT_SOURCE_DIR}/cmake/cpack/package-list.cmake")
set(PACKAGE_LIST_DIR "${PROJECT_BINARY_DIR}/package-lists")
set(CPACK_PACKAGE_LIST_DIR "${PACKAGE_LIST_DIR}")

# The source package, teagate-greetline-<version>.tar.gz: cpack --config CPackSourceConfig.cmake
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}")
set(CPACK_PACKAGE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")

# The .deb. The summary is its synopsis; the description names each program with its
# manual page's one-line description (cmake/manual-pages.cmake).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
get_property(summaries GLOBAL PROPERTY PROJECT_PROGRAM_SUMMARIES)
list(JOIN summaries "\n" summaries)
set(package_description "Small console programs that take no options, write only to standard output
and always exit with status 0:
${summaries}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${package_description}")
# Dependencies on shared libraries are read off the programs themselves; a static
# build has none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Debian wants beside the programs: a machine-readable copyright file with the
# license, the changelog, and lintian's overrides, each with its reason. The first two
# stand in the documents' folder in place of LICENSE (cmake/cpack/debian-files.cmake), and
# the package checks expect just that.
set(debian_files "${PROJECT_BINARY_DIR}/packaging/debian")
set(DEBIAN_COPYRIGHT "${debian_files}/copyright")
set(DEBIAN_IN_PLACE_OF_LICENSE copyright changelog.gz)
set(DEBIAN_LINTIAN_OVERRIDES "share/lintian/overrides/${PROJECT_NAME}")
set(CPACK_DEBIAN_IN_PLACE_OF_LICENSE ${DEBIAN_IN_PLACE_OF_LICENSE})
set(CPACK_DEBIAN_LINTIAN_OVERRIDES "${DEBIAN_LINTIAN_OVERRIDES}")
# What the programs are built from, with its notices and the project's license
# (cmake/components.cmake), which also writes the copyright file.
include("${CMAKE_CURRENT_LIST_DIR}/components.cmake")
set(CPACK_PYTHON_EXECUTABLE "${Python3_EXECUTABLE}")
# The changelogs of the .deb and the .rpm are both made from CHANGELOG.md.
function(write_package_changelog format output)
    get_filename_component(folder "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(
        COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/packaging/changelog.py"
            "${PROJECT_SOURCE_DIR}/CHANGELOG.md" ${format} ${ARGN}
        OUTPUT_FILE "${output}"
        COMMAND_ERROR_IS_FATAL ANY
    )
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/packaging/changelog.py")
write_package_changelog(debian "${debian_files}/changelog" --package "${PROJECT_NAME}" --maintainer "${PACKAGE_CONTACT}")
# What lintian says of a static program, by its linkage (see the overrides file).
set(lintian_static_tag_static-pie shared-library-lacks-prerequisites)
set(lintian_static_tag_static statically-linked-binary)
set(LINTIAN_STATIC_OVERRIDES "")
if(DEFINED lintian_static_tag_${PROGRAM_LINKAGE})
    get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
    foreach(program IN LISTS programs)
        string(APPEND LINTIAN_STATIC_OVERRIDES
               "${PROJECT_NAME}: ${lintian_static_tag_${PROGRAM_LINKAGE}} [usr/${CMAKE_INSTALL_BINDIR}/${program}]\n")
    endforeach()
endif()
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides.in" "${debian_files}/lintian-overrides" @ONLY)
set(CPACK_DEBIAN_FILES_DIR "${debian_files}")
set(CPACK_DEBIAN_DOC_DIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_DEBIAN_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack/debian-files.cmake")

# The .rpm, named with RPM's own architecture names, which are the processor's (as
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
    set(licenses)
    set(exceptions)
    foreach(expression IN LISTS license_expressions)
        string(REGEX MATCHALL "[A-Za-z0-9.+-]+( WITH [A-Za-z0-9.+-]+)?" terms "${expression}")
        foreach(term IN LISTS terms)
            if(term MATCHES "^(AND|OR)$")
                continue()
            endif()
            string(REGEX REPLACE " WITH .*" "" license "${term}")
            list(APPEND licenses "\"${license}\"")
            if(term MATCHES " WITH (.+)$")
                list(APPEND exceptions "\"${CMAKE_MATCH_1}\"")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES licenses)
    list(REMOVE_DUPLICATES exceptions)
    list(JOIN licenses ", " RPMLINT_LICENSES)
    list(JOIN exceptions ", " RPMLINT_LICENSE_EXCEPTIONS)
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
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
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

include(CPack)
