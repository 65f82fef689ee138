# Makes the whole release: runs the workflow of each platform afresh (configure, build,
# every test, packages, the package checks), then gathers the packages that those runs
# made, each with its checksum file, and the source package, into build/dist/, with one
# SHA256SUMS listing every file there. Where the environment names a GPG key in
# RELEASE_SIGNING_KEY, SHA256SUMS.asc is its detached, ASCII-armoured signature of that
# list.
#
#   cmake -P cmake/drivers/dist.cmake                    every platform
#   cmake -D PLATFORMS="release;windows-x64" -P cmake/drivers/dist.cmake
#                                                        only these
#   cmake -D RELEASE_SOURCES=OFF -P cmake/drivers/dist.cmake
#                                                        a trial without the source packages
#
# The platforms are the configure presets that package (PACKAGE_GENERATORS), each with a
# workflow preset of its name that builds in build/<platform>/ and whose needs
# cmake/drivers/preset-tools.cmake reads.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/preset-tools.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../linked-components.cmake")
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(dist "${root}/build/dist")

read_presets(presets)
if(NOT DEFINED PLATFORMS)
    set(PLATFORMS ${presets_platforms})
endif()
set(missing)
if(DEFINED ENV{RELEASE_SIGNING_KEY})
    missing_packages(missing "" gpg)
endif()
foreach(platform IN LISTS PLATFORMS)
    if(NOT platform IN_LIST presets_platforms)
        list(JOIN presets_platforms ", " known)
        message(FATAL_ERROR "No platform '${platform}' in the release; there are: ${known}")
    endif()
    preset_tools(${platform} tools)
    preset_python(${platform} python)
    missing_packages(platform_missing "${python}" ${tools})
    list(APPEND missing ${platform_missing})
endforeach()

# Every missing tool is named before anything is built.
list(REMOVE_DUPLICATES missing)
if(missing)
    list(JOIN missing " " missing)
    message(FATAL_ERROR "The platforms asked for need tools this machine lacks. On Debian or Ubuntu:\n"
                        "  sudo apt-get install ${missing}\n"
                        "or choose fewer platforms with -D PLATFORMS=...")
endif()

set(packages)
foreach(platform IN LISTS PLATFORMS)
    # CPack lists the files each run makes; lists of an earlier run go first, so that a
    # package left from it (of another version, say) is never taken for this run's.
    set(lists "${root}/build/${platform}/package-lists")
    file(REMOVE_RECURSE "${lists}")
    message(STATUS "Release of ${platform}: cmake --workflow --preset ${platform} --fresh")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" --workflow --preset ${platform} --fresh
        WORKING_DIRECTORY "${root}"
        COMMAND_ERROR_IS_FATAL ANY
    )
    file(GLOB made "${lists}/*.txt")
    foreach(list_file IN LISTS made)
        file(STRINGS "${list_file}" names)
        list(TRANSFORM names PREPEND "${root}/build/${platform}/")
        list(APPEND packages ${names})
    endforeach()
endforeach()

file(REMOVE_RECURSE "${dist}")
file(MAKE_DIRECTORY "${dist}")
# Each package with its checksum file and, for a binary package, its bill of materials.
foreach(package IN LISTS packages)
    file(COPY "${package}" "${package}.sha256" DESTINATION "${dist}")
    if(EXISTS "${package}.cdx.json")
        file(COPY "${package}.cdx.json" DESTINATION "${dist}")
    endif()
endforeach()

# The source that the licenses of what the programs are built from ask to go with them
# (a license record's source-required, such as glibc's LGPL): Debian's source package of
# each version linked, the .dsc and every file it lists, as apt-get source fetches and
# verifies them. apt reads the machine's own sources, turned into deb-src ones, and keeps
# its lists in the build tree, so that the machine's apt set-up stays as it is.
# -D RELEASE_SOURCES=OFF leaves them out, for a trial release where the archive cannot
# serve them; a release that is published carries them.
set(sources)
if(NOT DEFINED RELEASE_SOURCES)
    set(RELEASE_SOURCES ON)
endif()
foreach(platform IN LISTS PLATFORMS)
    set(components_file "${root}/build/${platform}/components/components.json")
    if(NOT EXISTS "${components_file}")
        continue()
    endif()
    linked_components("${components_file}" source-required required_list)
    linked_components("${components_file}" source source_list)
    linked_components("${components_file}" version version_list)
    foreach(required source version IN ZIP_LISTS required_list source_list version_list)
        if(required)
            list(APPEND sources "${source}=${version}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES sources)
if(sources AND NOT RELEASE_SOURCES)
    list(JOIN sources " " wanted)
    message(WARNING "RELEASE_SOURCES is OFF: the release lacks the source of ${wanted}, which their licenses "
                    "ask to go with the programs. Publish no such release.")
elseif(sources)
    set(apt "${root}/build/apt")
    file(REMOVE_RECURSE "${apt}")
    file(MAKE_DIRECTORY "${apt}/sources.list.d" "${apt}/lists/partial" "${apt}/cache/archives/partial")
    file(GLOB machine_sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    foreach(machine_source IN LISTS machine_sources)
        file(READ "${machine_source}" text)
        string(REGEX REPLACE "(^|\n)deb " "\\1deb-src " text "${text}")
        string(REGEX REPLACE "(^|\n)Types: deb( deb-src)?(\n|$)" "\\1Types: deb-src\\3" text "${text}")
        get_filename_component(name "${machine_source}" NAME)
        file(WRITE "${apt}/sources.list.d/${name}" "${text}")
    endforeach()
    set(apt_options -o "Dir::Etc::SourceList=${apt}/none.list" -o "Dir::Etc::SourceParts=${apt}/sources.list.d"
        -o "Dir::State::Lists=${apt}/lists" -o "Dir::Cache=${apt}/cache" -o "Debug::NoLocking=true"
        -o "APT::Sandbox::User=root" -q)
    list(JOIN sources " " wanted)
    message(STATUS "Source packages that the licenses ask for: ${wanted}")
    execute_process(COMMAND apt-get ${apt_options} update RESULT_VARIABLE updated OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(updated EQUAL 0)
        execute_process(COMMAND apt-get ${apt_options} source --download-only ${sources}
                        WORKING_DIRECTORY "${dist}" RESULT_VARIABLE fetched OUTPUT_VARIABLE said ERROR_VARIABLE said)
    endif()
    if(NOT updated EQUAL 0 OR NOT fetched EQUAL 0)
        message(FATAL_ERROR "The release must carry the source of ${wanted}, as their licenses ask, and apt could "
                            "not fetch it from the Debian archive (is the network there?):\n${said}")
    endif()
endif()

# One list in the format of sha256sum, which checks it: sha256sum --check SHA256SUMS
file(GLOB names RELATIVE "${dist}" "${dist}/*")
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
    file(SHA256 "${dist}/${name}" sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${dist}/SHA256SUMS" "${sums}")

if(DEFINED ENV{RELEASE_SIGNING_KEY})
    execute_process(
        COMMAND gpg --batch --yes --local-user "$ENV{RELEASE_SIGNING_KEY}" --armor --detach-sign
                --output "${dist}/SHA256SUMS.asc" "${dist}/SHA256SUMS"
        COMMAND_ERROR_IS_FATAL ANY
    )
    message(STATUS "SHA256SUMS.asc: signed by $ENV{RELEASE_SIGNING_KEY}")
endif()

list(LENGTH names count)
message(STATUS "The release is in ${dist}: ${count} files, listed in SHA256SUMS")
