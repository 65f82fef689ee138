# Read by CPack before it makes each package, binary or source.

# Reproducible packages: CPack stamps every archive member with SOURCE_DATE_EPOCH when
# the environment has it; the project's default comes from cmake/packaging.cmake.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT CPACK_SOURCE_DATE_EPOCH STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
endif()

# The source package holds what git tracks: everything git does not, built or ignored or
# merely untracked, is left out, as it stands when the package is made. Outside a git
# checkout only the build folders are left out. CPack matches these patterns against
# absolute paths, so each is anchored at the source folder, wherever that lies (CPack's
# own defaults are not, and would drop every file of a checkout under a folder they name).
if(CPACK_INSTALLED_DIRECTORIES)
    string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" source_regex "${CPACK_PACKAGE_SOURCE_DIR}")
    set(CPACK_IGNORE_FILES "^${source_regex}/\\.git(/|$)" "^${source_regex}/build/")
    find_package(Git QUIET)
    if(Git_FOUND AND EXISTS "${CPACK_PACKAGE_SOURCE_DIR}/.git")
        execute_process(
            COMMAND "${GIT_EXECUTABLE}" ls-files --others --directory
            WORKING_DIRECTORY "${CPACK_PACKAGE_SOURCE_DIR}"
            OUTPUT_VARIABLE untracked
            RESULT_VARIABLE git_result
            ERROR_QUIET
        )
        if(git_result EQUAL 0)
            string(REGEX REPLACE "\n$" "" untracked "${untracked}")
            string(REPLACE "\n" ";" untracked "${untracked}")
            foreach(path IN LISTS untracked)
                string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" path_regex "${path}")
                list(APPEND CPACK_IGNORE_FILES "^${source_regex}/${path_regex}")
            endforeach()
        endif()
    endif()
endif()

# The .rpm's License is the SPDX expression of everything in it: the project's own,
# and each component linked into the programs (cmake/components.cmake); and for each
# embedded library a Provides: bundled(<library>) = <version>, as Fedora's packaging
# guidelines ask.
if(CPACK_GENERATOR STREQUAL "RPM" AND CPACK_LINKED_COMPONENTS_FILE)
    include("${CMAKE_CURRENT_LIST_DIR}/../linked-components.cmake")
    linked_components("${CPACK_LINKED_COMPONENTS_FILE}" license component_licenses)
    linked_components("${CPACK_LINKED_COMPONENTS_FILE}" upstream-version versions)
    linked_components("${CPACK_LINKED_COMPONENTS_FILE}" provides provided_lists)
    set(licenses "${CPACK_PROJECT_LICENSE}")
    set(provides)
    foreach(license version provided IN ZIP_LISTS component_licenses versions provided_lists)
        string(JSON provided_count LENGTH "${provided}")
        math(EXPR last_provided "${provided_count} - 1")
        foreach(provided_index RANGE ${last_provided})
            string(JSON library GET "${provided}" ${provided_index})
            list(APPEND provides "bundled(${library}) = ${version}")
        endforeach()
        list(APPEND licenses "${license}")
    endforeach()
    list(JOIN provides ", " CPACK_RPM_PACKAGE_PROVIDES)
    execute_process(
        COMMAND ${CPACK_MACHINERY} machinery.spdx combine ${licenses}
        OUTPUT_VARIABLE CPACK_RPM_PACKAGE_LICENSE
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY
    )
endif()
