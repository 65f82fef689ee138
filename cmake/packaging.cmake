# Packages of the installed programs, made by CPack in a build tree. PACKAGE_GENERATORS,
# set by the presets that package, names the kinds (TGZ, DEB and RPM for Linux, ZIP and
# MSI for Windows); the tests labelled "package" check each of them once it is made.
# Every package file is named after the system and processor it is for, and gets a
# SHA256 checksum file beside it.

# What making and checking the packages imports, as the presets list it.
include("${CMAKE_CURRENT_LIST_DIR}/python-for-checks.cmake")
package_tools("${PACKAGE_GENERATORS}" package_tools)
list(FILTER package_tools INCLUDE REGEX "^py:")
list(TRANSFORM package_tools REPLACE "^py:" "")
require_python_modules(${package_tools})
# The scripts CPack runs run the package's modules the same way.
set(CPACK_MACHINERY ${MACHINERY})

set(PACKAGE_CONTACT "teagate-greetline packager <packager@example.org>"
    CACHE STRING "Name and e-mail address of whoever makes the packages: the Maintainer of the .deb")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "the teagate-greetline authors")
# The publisher as an identifier, which winget's package identifier begins with.
set(PACKAGE_PUBLISHER_ID "TeagateGreetline" CACHE STRING "The publisher in winget's package identifier, ID.NAME")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
if(NOT CPACK_SYSTEM_NAME)
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
# A ZIP is for Windows, where Scoop installs it (packaging/manifests/): the preset names
# its platform as Scoop does.
if("ZIP" IN_LIST PACKAGE_GENERATORS)
    set(ZIP_ARCHITECTURE "" CACHE STRING "The Windows platform of the ZIP, as Scoop names it (64bit, 32bit)")
    if(NOT ZIP_ARCHITECTURE)
        message(FATAL_ERROR "A build that makes a ZIP declares ZIP_ARCHITECTURE in its preset, as Scoop names it")
    endif()
endif()
# A Linux .tar.gz is also what the release's Arch Linux package installs (packaging/arch/):
# pacman's name of its processor, where Arch or one of its ports runs on it. A native
# build's is the machine's own; a cross-built platform's preset names it, or none.
if("TGZ" IN_LIST PACKAGE_GENERATORS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(native_processor "${CMAKE_SYSTEM_PROCESSOR}")
    if(CMAKE_CROSSCOMPILING)
        set(native_processor "")
    endif()
    set(PACMAN_ARCHITECTURE "${native_processor}" CACHE STRING
        "The processor of the Arch Linux package of the .tar.gz, as pacman names it (empty: none)")
endif()
set(CPACK_GENERATOR ${PACKAGE_GENERATORS})
# The MSI is made by CPack's External generator (cmake/package-msi.cmake).
list(TRANSFORM CPACK_GENERATOR REPLACE "^MSI$" "External")
# The generator of each kind, for the tests that make one kind (tests/CMakeLists.txt):
# CPack's module leaves CPACK_GENERATOR naming the source package's.
set(PACKAGE_CPACK_GENERATORS ${CPACK_GENERATOR})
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

# The packages' description names each program with its manual page's one-line
# description (cmake/manual-pages.cmake).
get_property(summaries GLOBAL PROPERTY PROJECT_PROGRAM_SUMMARIES)
list(JOIN summaries "\n" summaries)
set(package_description "Small console programs that take no options, write only to standard output
and always exit with status 0:
${summaries}")

include("${CMAKE_CURRENT_LIST_DIR}/package-changelog.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/package-deb.cmake")
# What the programs are built from, with its notices and the project's license
# (cmake/components.cmake), which also writes the .deb's copyright file.
include("${CMAKE_CURRENT_LIST_DIR}/components.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/package-rpm.cmake")
if("MSI" IN_LIST PACKAGE_GENERATORS)
    include("${CMAKE_CURRENT_LIST_DIR}/package-msi.cmake")
endif()
# Last of the scripts that change the staged files: every one then carries the commit's time.
list(APPEND CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack/file-times.cmake")

include(CPack)
