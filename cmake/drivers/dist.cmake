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
#   cmake -D RELEASE_CHECKS=OFF -P cmake/drivers/dist.cmake
#                                                        only to compare its bytes with a
#                                                        release that was checked: each
#                                                        platform configured, built and
#                                                        packaged, as its workflow does,
#                                                        but no test, package check, image
#                                                        check or manifest check runs
#   cmake -D RELEASE_URL=https://.../ -P cmake/drivers/dist.cmake
#                                                        for the address the release's
#                                                        files will be published at: also
#                                                        winget's and Scoop's manifests of
#                                                        the Windows packages, and the
#                                                        image's source there
#   cmake -D REPOSITORY_URL=https://... -P cmake/drivers/dist.cmake
#                                                        also the package repositories, to
#                                                        serve at that address, in
#                                                        build/repository/ (a signing key
#                                                        needed; see packaging/README.md);
#                                                        -D REPOSITORY_OTHER_KEYS="..." adds
#                                                        keys the repository's users trust
#                                                        beside it, while the key changes
#
# A signing key that expires within 90 days is refused: signatures made with it, and
# the repositories that users' systems trust it for, would soon stop being valid.
#
# The platforms are the configure presets that package (PACKAGE_GENERATORS), each with a
# workflow preset of its name that builds in build/<platform>/ and whose needs
# cmake/presets.cmake reads.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../presets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../linked-components.cmake")
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(dist "${root}/build/dist")

read_presets(presets)
if(NOT DEFINED PLATFORMS)
    set(PLATFORMS ${presets_platforms})
endif()
if(NOT PLATFORMS)
    message(FATAL_ERROR "No platform to release: CMakePresets.json has no configure preset with "
                        "PACKAGE_GENERATORS, or PLATFORMS is empty")
endif()
vendor_tools(image-tools tools)
missing_packages(missing "" ${tools})
if(DEFINED ENV{RELEASE_SIGNING_KEY})
    missing_packages(key_missing "" gpg)
    list(APPEND missing ${key_missing})
endif()
if(DEFINED REPOSITORY_URL)
    if(NOT DEFINED ENV{RELEASE_SIGNING_KEY})
        message(FATAL_ERROR "REPOSITORY_URL asks for package repositories, which are signed: name the key in "
                            "RELEASE_SIGNING_KEY")
    endif()
    vendor_tools(repository-tools tools)
    missing_packages(repository_missing "" ${tools})
    list(APPEND missing ${repository_missing})
endif()
foreach(platform IN LISTS PLATFORMS)
    if(NOT platform IN_LIST presets_platforms)
        list(JOIN presets_platforms ", " known)
        message(FATAL_ERROR "No platform '${platform}' in the release; there are: ${known}")
    endif()
    preset_tools(${platform} tools)
    preset_python(${platform} platform_python)
    missing_packages(platform_missing "${platform_python}" ${tools})
    list(APPEND missing ${platform_missing})
endforeach()

# The release's own scripts (the image's, the manifests', the repositories') run with the
# Python of the first platform's build.
list(GET PLATFORMS 0 first_platform)
preset_python(${first_platform} python)
if(DEFINED RELEASE_URL)
    if(NOT RELEASE_URL MATCHES "/$")
        string(APPEND RELEASE_URL "/")
    endif()
    # The MSIs' update link (cmake/package-msi.cmake).
    set(ENV{RELEASE_URL} "${RELEASE_URL}")
    vendor_tools(manifest-tools tools)
    missing_packages(manifest_missing "${python}" ${tools})
    list(APPEND missing ${manifest_missing})
endif()

# Every missing tool is named before anything is built.
list(REMOVE_DUPLICATES missing)
if(missing)
    list(JOIN missing " " missing)
    message(FATAL_ERROR "The platforms asked for need tools this machine lacks. On Debian or Ubuntu:\n"
                        "  sudo apt-get install ${missing}\n"
                        "or choose fewer platforms with -D PLATFORMS=...")
endif()

# The signing key must stay valid for a while: the one gpg signs with (the newest valid
# signing key, the primary or a subkey) and the primary key itself.
if(DEFINED ENV{RELEASE_SIGNING_KEY} AND NOT missing)
    execute_process(
        COMMAND gpg --batch --with-colons --fixed-list-mode --list-keys "$ENV{RELEASE_SIGNING_KEY}"
        OUTPUT_VARIABLE listing RESULT_VARIABLE listed ERROR_QUIET
    )
    if(NOT listed EQUAL 0)
        message(FATAL_ERROR "gpg has no key '$ENV{RELEASE_SIGNING_KEY}' (RELEASE_SIGNING_KEY)")
    endif()
    string(TIMESTAMP now "%s" UTC)
    math(EXPR horizon "${now} + 90 * 86400")
    string(REPLACE "\n" ";" listing "${listing}")
    set(signing_created -1)
    foreach(line IN LISTS listing)
        # Fields: type, validity, length, algorithm, key ID, created, expires, ..., capabilities (12th).
        if(line MATCHES "^(pub|sub):([^:]*):[^:]*:[^:]*:([^:]*):([^:]*):([^:]*):[^:]*:[^:]*:[^:]*:[^:]*:([^:]*):")
            set(type ${CMAKE_MATCH_1})
            set(validity "${CMAKE_MATCH_2}")
            set(key_id ${CMAKE_MATCH_3})
            set(created ${CMAKE_MATCH_4})
            set(expires "${CMAKE_MATCH_5}")
            set(capabilities "${CMAKE_MATCH_6}")
            if(type STREQUAL "pub")
                set(primary_id ${key_id})
                set(primary_expires "${expires}")
            endif()
            if(capabilities MATCHES "s" AND NOT validity MATCHES "[erd]" AND created GREATER signing_created)
                set(signing_created ${created})
                set(signing_id ${key_id})
                set(signing_expires "${expires}")
            endif()
        endif()
    endforeach()
    foreach(which IN ITEMS primary signing)
        if(NOT ${which}_expires STREQUAL "" AND ${which}_expires LESS horizon)
            execute_process(COMMAND date -u -d "@${${which}_expires}" +%Y-%m-%d OUTPUT_VARIABLE date
                            OUTPUT_STRIP_TRAILING_WHITESPACE)
            message(FATAL_ERROR "The ${which} key ${${which}_id} of RELEASE_SIGNING_KEY expires on ${date}, within 90 "
                                "days. Extend it first, for example by two years:\n"
                                "  gpg --quick-set-expire ${primary_id} 2y\n"
                                "  gpg --quick-set-expire ${primary_id} 2y '*'    (its subkeys)\n"
                                "then publish the public key again: the repository's keyring package carries it.")
        endif()
    endforeach()
    if(NOT signing_id)
        message(FATAL_ERROR "RELEASE_SIGNING_KEY '$ENV{RELEASE_SIGNING_KEY}' has no valid key that signs")
    endif()
endif()

# gather_packages(<build> <list-pattern>): adds the files that the build's package lists
# matching the pattern name to packages.
macro(gather_packages build pattern)
    file(GLOB made "${build}/package-lists/${pattern}.txt")
    foreach(list_file IN LISTS made)
        file(STRINGS "${list_file}" names)
        list(TRANSFORM names PREPEND "${build}/")
        list(APPEND packages ${names})
    endforeach()
endmacro()

if(NOT DEFINED RELEASE_CHECKS)
    set(RELEASE_CHECKS ON)
endif()
set(packages)
set(source_made FALSE)
foreach(platform IN LISTS PLATFORMS)
    # CPack lists the files each run makes; lists of an earlier run go first, so that a
    # package left from it (of another version, say) is never taken for this run's.
    set(lists "${root}/build/${platform}/package-lists")
    file(REMOVE_RECURSE "${lists}")
    if(RELEASE_CHECKS)
        message(STATUS "Release of ${platform}: cmake --workflow --preset ${platform} --fresh")
        execute_process(
            COMMAND "${CMAKE_COMMAND}" --workflow --preset ${platform} --fresh
            WORKING_DIRECTORY "${root}"
            COMMAND_ERROR_IS_FATAL ANY
        )
    else()
        # The packages as the workflow's test package.make makes them, with no test run.
        message(STATUS "Release of ${platform}, unchecked: configure, build and cpack")
        execute_process(COMMAND "${CMAKE_COMMAND}" --preset ${platform} --fresh
                        WORKING_DIRECTORY "${root}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND "${CMAKE_COMMAND}" --build --preset ${platform}
                        WORKING_DIRECTORY "${root}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config CPackConfig.cmake -B "${root}/build/${platform}"
                        WORKING_DIRECTORY "${root}/build/${platform}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    gather_packages("${root}/build/${platform}" "*")
    file(GLOB source_lists "${lists}/source-*.txt")
    if(source_lists)
        set(source_made TRUE)
    endif()
endforeach()
# Every release carries the project's source package, which the image's source annotation
# names: only the release platform's workflow makes it, so a release of other platforms
# alone has the first platform's build make it.
if(NOT source_made)
    message(STATUS "The source package: cpack --config CPackSourceConfig.cmake in build/${first_platform}")
    execute_process(
        COMMAND "${CMAKE_CPACK_COMMAND}" --config CPackSourceConfig.cmake
        WORKING_DIRECTORY "${root}/build/${first_platform}"
        OUTPUT_QUIET
        COMMAND_ERROR_IS_FATAL ANY
    )
    gather_packages("${root}/build/${first_platform}" "source-*")
endif()

if(NOT packages)
    message(FATAL_ERROR "The workflows of ${PLATFORMS} made no package (no list in build/<platform>/package-lists)")
endif()
file(REMOVE_RECURSE "${dist}")
file(MAKE_DIRECTORY "${dist}")
# The license and the changelog, which the manifests link to, beside the packages that carry them.
file(COPY "${root}/LICENSE" "${root}/CHANGELOG.md" DESTINATION "${dist}")
# Each package with its checksum file and, for a binary package, its bill of materials.
foreach(package IN LISTS packages)
    file(COPY "${package}" "${package}.sha256" DESTINATION "${dist}")
    if(EXISTS "${package}.cdx.json")
        file(COPY "${package}.cdx.json" DESTINATION "${dist}")
    endif()
endforeach()

# cached(<platform> <variable> <out-var>): the variable as the platform's build cached it.
function(cached platform variable out)
    file(STRINGS "${root}/build/${platform}/CMakeCache.txt" entry REGEX "^${variable}:")
    string(REGEX REPLACE "^[^=]*=" "" entry "${entry}")
    # file(STRINGS) escapes the semicolons of a cached list.
    string(REPLACE "\\;" ";" entry "${entry}")
    set(${out} "${entry}" PARENT_SCOPE)
endfunction()

# The release's commit and time, which the image and the repositories record: the last
# commit's time, or SOURCE_DATE_EPOCH, as for the packages.
execute_process(COMMAND git log -1 --format=%ct%n%H WORKING_DIRECTORY "${root}" OUTPUT_VARIABLE commit
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" commit "${commit}")
list(GET commit 0 release_time)
list(GET commit 1 release_commit)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(release_time "$ENV{SOURCE_DATE_EPOCH}")
endif()
cached(${first_platform} CMAKE_PROJECT_NAME project)
cached(${first_platform} CMAKE_PROJECT_VERSION version)
get_filename_component(python_folder "${python}" DIRECTORY)
# The project's Python package, run from any folder: ${machinery} machinery.<module> ...
set(machinery "${CMAKE_COMMAND}" -E env "PYTHONPATH=${root}" "${python}" -m)

# The container image: one image per Linux platform, made of its .tar.gz, in one OCI
# archive (machinery/make_image.py), then checked as its users meet it, each image's
# programs run as the platform's tests ran them (packaging/oci/check). Its source
# annotation is SOURCE_URL, where the release publishes its source package; by default
# that package's name under RELEASE_URL, or alone, beside the image in the release.
set(image_arguments)
set(emulator_arguments)
foreach(platform IN LISTS PLATFORMS)
    set(build "${root}/build/${platform}")
    if(NOT EXISTS "${build}/package-lists/binary-TGZ.txt")
        continue()
    endif()
    file(STRINGS "${build}/package-lists/binary-TGZ.txt" archive)
    if(NOT archive MATCHES "-linux-[^-]+\\.tar\\.gz$")
        continue()
    endif()
    # The OCI platform the preset declares; a native build's is the container engine's own.
    cached(${platform} OCI_PLATFORM oci_platform)
    if(NOT oci_platform)
        execute_process(COMMAND podman info --format "{{.Version.OsArch}}" OUTPUT_VARIABLE oci_platform
                        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND image_arguments --image "${dist}/${archive}" "${build}/components/components.json" "${oci_platform}")
    cached(${platform} CROSS_EMULATOR emulator)
    if(emulator)
        list(APPEND emulator_arguments "${archive}=${emulator}")
    endif()
    if(NOT image_platform)
        set(image_platform ${platform})
    endif()
endforeach()
if(image_arguments)
    cached(${image_platform} PROJECT_PROGRAMS_LIST programs)
    cached(${image_platform} PROJECT_LICENSE project_license)
    cached(${image_platform} PROJECT_INSTALL_BINDIR bindir)
    cached(${image_platform} PROJECT_INSTALL_DOCDIR docdir)
    list(GET programs 0 image_command)
    # The source package's name, as the platform's build set it for CPack (a .tar.gz),
    # whether or not this release makes it.
    if(NOT DEFINED SOURCE_URL)
        file(STRINGS "${root}/build/${image_platform}/CPackSourceConfig.cmake" source_name
             REGEX "^set\\(CPACK_SOURCE_PACKAGE_FILE_NAME ")
        string(REGEX REPLACE "^set\\(CPACK_SOURCE_PACKAGE_FILE_NAME \"([^\"]+)\"\\)$" "\\1.tar.gz" SOURCE_URL
               "${source_name}")
        set(SOURCE_URL "${RELEASE_URL}${SOURCE_URL}")
    endif()
    set(image "${dist}/${project}-${version}-oci.tar")
    # The image's arguments, and the emulators its check runs each archive's programs
    # through, stay in build/image/, one a line, so that an image can be made and
    # checked again from the same release (machinery/check_machinery.py does).
    list(PREPEND image_arguments --tag "${version}" --title "${project}" --created "${release_time}"
         --revision "${release_commit}" --source "${SOURCE_URL}" --project-license "${project_license}"
         --command "${image_command}" --bindir "${bindir}" --docdir "${docdir}")
    list(JOIN image_arguments "\n" image_lines)
    list(JOIN emulator_arguments "\n" emulator_lines)
    file(WRITE "${root}/build/image/arguments.txt" "${image_lines}\n")
    file(WRITE "${root}/build/image/emulators.txt" "${emulator_lines}\n")
    execute_process(
        COMMAND ${machinery} machinery.make_image --out "${image}" "@${root}/build/image/arguments.txt"
        COMMAND_ERROR_IS_FATAL ANY
    )
    if(RELEASE_CHECKS)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env "PATH=${python_folder}:$ENV{PATH}"
                    "${root}/packaging/oci/check" "${image}" "${dist}" ${emulator_arguments}
            COMMAND_ERROR_IS_FATAL ANY
        )
    endif()
endif()

# winget's and Scoop's manifests of the Windows packages, for the address the release is
# published at (machinery/make_manifests.py), then checked against the release
# (machinery/check_manifests.py). Each platform names its packages' Windows platform in its
# preset: MSI_ARCHITECTURE as wixl and winget name it, ZIP_ARCHITECTURE as Scoop does.
# The arguments stay in build/manifests/, as the image's do.
if(DEFINED RELEASE_URL)
    set(manifest_arguments)
    foreach(platform IN LISTS PLATFORMS)
        foreach(kind IN ITEMS MSI ZIP)
            set(list_file "${root}/build/${platform}/package-lists/binary-${kind}.txt")
            if(EXISTS "${list_file}")
                file(STRINGS "${list_file}" package)
                cached(${platform} ${kind}_ARCHITECTURE architecture)
                string(TOLOWER "--${kind}" option)
                list(APPEND manifest_arguments ${option} "${package}" "${architecture}")
            endif()
        endforeach()
    endforeach()
    if(manifest_arguments)
        cached(${first_platform} PROJECT_LICENSE project_license)
        file(STRINGS "${root}/build/${first_platform}/CPackConfig.cmake" description
             REGEX "^set\\(CPACK_PACKAGE_DESCRIPTION_SUMMARY ")
        string(REGEX REPLACE "^set\\(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"(.*)\"\\)$" "\\1" description "${description}")
        cached(${first_platform} PACKAGE_PUBLISHER_ID publisher_id)
        list(PREPEND manifest_arguments --url "${RELEASE_URL}" --version "${version}" --license "${project_license}"
             --description "${description}" --publisher-id "${publisher_id}")
        list(JOIN manifest_arguments "\n" manifest_lines)
        file(WRITE "${root}/build/manifests/arguments.txt" "${manifest_lines}\n")
        file(WRITE "${root}/build/manifests/check-arguments.txt"
             "--url\n${RELEASE_URL}\n--publisher-id\n${publisher_id}\n--license\n${project_license}\n")
        execute_process(
            COMMAND ${machinery} machinery.make_manifests --release "${dist}"
                    "@${root}/build/manifests/arguments.txt"
            COMMAND_ERROR_IS_FATAL ANY
        )
        if(RELEASE_CHECKS)
            execute_process(
                COMMAND ${machinery} machinery.check_manifests "${dist}" "@${root}/build/manifests/check-arguments.txt"
                COMMAND_ERROR_IS_FATAL ANY
            )
        endif()
    else()
        message(STATUS "No Windows package in the release: no winget or Scoop manifest")
    endif()
endif()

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
file(GLOB_RECURSE names RELATIVE "${dist}" "${dist}/*")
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

# The package repositories, for the release's time, so that the same commit gives the
# same indexes (packaging/repository/make-repository). REPOSITORY_VALID_DAYS is how long
# an APT client trusts the indexes from that time: publish a newer release before.
if(DEFINED REPOSITORY_URL)
    if(NOT DEFINED REPOSITORY_VALID_DAYS)
        set(REPOSITORY_VALID_DAYS 365)
    endif()
    cached(${first_platform} PACKAGE_CONTACT contact)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${release_time}" "PYTHON=${python}"
                "${root}/packaging/repository/make-repository" "${dist}" "${root}/build/repository"
                "${REPOSITORY_URL}" "$ENV{RELEASE_SIGNING_KEY}" "${project}" "${version}" "${contact}"
                ${REPOSITORY_VALID_DAYS}
                ${REPOSITORY_OTHER_KEYS}
        COMMAND_ERROR_IS_FATAL ANY
    )
endif()
