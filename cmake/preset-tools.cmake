# What each preset needs installed, read off the presets themselves, each need as
# COMMAND:PACKAGE, a command (or a file, by a path that may hold wildcards) with the
# Debian package that has it:
#   - what every build needs (below);
#   - PLATFORM_TOOLS, a cache variable a configure preset may set: the compiler, the
#     emulator the tests run the programs under, and whatever else its build and tests
#     use;
#   - what making and checking each kind of package in PACKAGE_GENERATORS uses (below).
#
# Included, it defines the functions below. Run as a script, it prints the Debian
# packages that have what this machine lacks of every configure preset's needs, one per
# line, so that only those are installed (a tool that came from elsewhere, such as npm
# with another Node.js, stays as it is):
#   cmake -P cmake/preset-tools.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(presets_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# What every build needs: the manual pages are compressed, or rendered, and checked; GNU
# time measures the peak memory of the tests' long inputs.
set(common_tools cmake:cmake ninja:ninja-build python3:python3 gzip:gzip mandoc:mandoc man:man-db time:time)
# What making and checking each kind of package uses (tests/CMakeLists.txt takes the
# package checks' tools from here), and what every build that packages uses: dpkg traces
# what the programs are built from (cmake/components.cmake), and the Python module
# jsonschema checks the bills of materials (packaging/sbom/validate.py).
set(package_tools_common dpkg-query:dpkg /usr/lib/python3/dist-packages/jsonschema:python3-jsonschema)
set(package_tools_TGZ)
set(package_tools_ZIP)
set(package_tools_DEB dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev lintian:lintian)
set(package_tools_RPM rpmbuild:rpm rpm:rpm rpm2cpio:rpm2cpio rpmlint:rpmlint)

# preset_cache(<configure-preset> <out-var>): the preset's cache variables as CMake prints
# them with their inheritance resolved (--preset in view mode, -N, configures nothing).
function(preset_cache preset out)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" --preset ${preset} -N
        WORKING_DIRECTORY "${presets_root}"
        OUTPUT_VARIABLE printed
        COMMAND_ERROR_IS_FATAL ANY
    )
    set(${out} "${printed}" PARENT_SCOPE)
endfunction()

# preset_tools(<configure-preset> <out-var>): the COMMAND:PACKAGE entries of what the
# preset needs.
function(preset_tools preset out)
    preset_cache(${preset} printed)
    set(tools ${common_tools})
    if(printed MATCHES "\n  PLATFORM_TOOLS(:[A-Z]+)?=\"([^\"]*)\"")
        list(APPEND tools ${CMAKE_MATCH_2})
    endif()
    if(printed MATCHES "\n  PACKAGE_GENERATORS(:[A-Z]+)?=\"([^\"]*)\"")
        list(APPEND tools ${package_tools_common})
        foreach(generator IN LISTS CMAKE_MATCH_2)
            list(APPEND tools ${package_tools_${generator}})
        endforeach()
    endif()
    set(${out} ${tools} PARENT_SCOPE)
endfunction()

# split_need(<entry> <command-var> <package-var>): COMMAND:PACKAGE apart; the package
# may hold a colon itself (wine32:i386).
function(split_need entry command_var package_var)
    string(FIND "${entry}" ":" colon)
    string(SUBSTRING "${entry}" 0 ${colon} command)
    math(EXPR colon "${colon} + 1")
    string(SUBSTRING "${entry}" ${colon} -1 package)
    set(${command_var} "${command}" PARENT_SCOPE)
    set(${package_var} "${package}" PARENT_SCOPE)
endfunction()

# missing_packages(<out-var> <entry>...): the Debian packages of the entries whose
# command or file this machine lacks.
function(missing_packages out)
    set(missing)
    foreach(entry IN LISTS ARGN)
        split_need("${entry}" command package)
        if(IS_ABSOLUTE "${command}")
            file(GLOB found "${command}")
        else()
            find_program(found ${command} NO_CACHE)
        endif()
        if(NOT found)
            list(APPEND missing ${package})
        endif()
        unset(found)
    endforeach()
    list(REMOVE_DUPLICATES missing)
    set(${out} ${missing} PARENT_SCOPE)
endfunction()

# read_presets(<prefix>): <prefix>_configure, every configure preset that is not hidden,
# and <prefix>_platforms, those of them that package (PACKAGE_GENERATORS): the platforms
# of the release, each with a workflow preset of its name.
function(read_presets prefix)
    file(READ "${presets_root}/CMakePresets.json" json)
    set(configure)
    set(platforms)
    string(JSON count LENGTH "${json}" configurePresets)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON name GET "${json}" configurePresets ${index} name)
        string(JSON hidden ERROR_VARIABLE not_hidden GET "${json}" configurePresets ${index} hidden)
        if(hidden)
            continue()
        endif()
        list(APPEND configure ${name})
        preset_cache(${name} printed)
        if(printed MATCHES "\n  PACKAGE_GENERATORS(:[A-Z]+)?=\"[^\"]+\"")
            list(APPEND platforms ${name})
        endif()
    endforeach()
    set(${prefix}_configure ${configure} PARENT_SCOPE)
    set(${prefix}_platforms ${platforms} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    read_presets(presets)
    set(needs)
    foreach(preset IN LISTS presets_configure)
        preset_tools(${preset} tools)
        list(APPEND needs ${tools})
    endforeach()
    list(REMOVE_DUPLICATES needs)
    missing_packages(packages ${needs})
    list(SORT packages)
    list(JOIN packages "\n" packages)
    # On standard output, where message() would write to standard error.
    if(packages)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${packages}")
    endif()
endif()
