# What each preset needs installed, read off CMakePresets.json, where each configure
# preset lists the tools its build and tests use in its vendor field
# "teagate-greetline/tools" (a preset has those of the presets it inherits too), and the
# file's own vendor fields say the rest, each tool named once:
#   "teagate-greetline/debian-packages"  the Debian package that has each tool;
#   "teagate-greetline/package-tools"    what making and checking each kind of package
#                                        in a preset's PACKAGE_GENERATORS uses;
#   "teagate-greetline/repository-tools" what making the package repositories uses;
#   "teagate-greetline/image-tools"      what checking the container image uses;
#   "teagate-greetline/arch-tools"       what making Arch Linux's package uses;
#   "teagate-greetline/provenance-tools" what recording the release's provenance uses;
#   "teagate-greetline/ci-tools"         what .ci/run's own checks use.
# A tool is a command, a file (by an absolute path, which may hold wildcards) or a Python
# module (py:NAME, imported by the preset's Python3_EXECUTABLE).
#
# CMake resolves a preset's inheritance only when it configures, and tells nobody a
# vendor field: the release and CI must name what a machine lacks before anything is
# configured, so this reader follows `inherits` itself, for the two things it reads (the
# vendor tools and PACKAGE_GENERATORS). Build-Depends-style lists of Debian packages would
# need no resolution, but a check would then know a package, not the tool it runs, and a
# tool installed otherwise (npm with another Node.js) would count as missing.
#
# Included by the build, the release (machinery/release.py) and
# cmake/drivers/preset-tools.cmake, which prints what a machine lacks; it only defines
# the functions below. This is the one table of tools and their packages: the scripts
# take each tool as TOOL=PACKAGE, or ask the driver.
include_guard(GLOBAL)
get_filename_component(presets_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${presets_root}/CMakePresets.json" presets_json)
set(vendor_prefix teagate-greetline)

# json_list(<out-var> <json-array>): the elements of a JSON array of strings, as a list.
function(json_list out array)
    set(values)
    string(JSON count LENGTH "${array}")
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(index RANGE ${last})
            string(JSON value GET "${array}" ${index})
            list(APPEND values "${value}")
        endforeach()
    endif()
    set(${out} "${values}" PARENT_SCOPE)
endfunction()

# preset_object(<preset> <out-var>): the configure preset's own JSON object.
function(preset_object preset out)
    string(JSON count LENGTH "${presets_json}" configurePresets)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON name GET "${presets_json}" configurePresets ${index} name)
        if(name STREQUAL preset)
            string(JSON object GET "${presets_json}" configurePresets ${index})
            set(${out} "${object}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "CMakePresets.json has no configure preset '${preset}'")
endfunction()

# preset_chain(<preset> <out-var>): the configure preset and every preset it inherits,
# the nearer first, as CMake resolves a field: the preset's own value, then its inherited
# presets' in the order it names them.
function(preset_chain preset out)
    preset_object(${preset} object)
    set(chain ${preset})
    string(JSON inherits ERROR_VARIABLE none GET "${object}" inherits)
    if(NOT none)
        string(JSON type TYPE "${object}" inherits)
        if(type STREQUAL "ARRAY")
            json_list(parents "${inherits}")
        else()
            set(parents "${inherits}")
        endif()
        foreach(parent IN LISTS parents)
            preset_chain(${parent} parent_chain)
            list(APPEND chain ${parent_chain})
        endforeach()
    endif()
    set(${out} ${chain} PARENT_SCOPE)
endfunction()

# preset_cache_variable(<preset> <variable> <out-var>): the cache variable's value as the
# preset resolves it; empty where no preset in its chain sets it.
function(preset_cache_variable preset variable out)
    preset_chain(${preset} chain)
    foreach(name IN LISTS chain)
        preset_object(${name} object)
        string(JSON value ERROR_VARIABLE none GET "${object}" cacheVariables ${variable})
        if(NOT none)
            set(${out} "${value}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# package_tools(<generators> <out-var>): what making and checking those kinds of package
# uses.
function(package_tools generators out)
    string(JSON every GET "${presets_json}" vendor "${vendor_prefix}/package-tools" "every kind")
    json_list(tools "${every}")
    foreach(generator IN LISTS generators)
        string(JSON kind GET "${presets_json}" vendor "${vendor_prefix}/package-tools" ${generator})
        json_list(kind_tools "${kind}")
        list(APPEND tools ${kind_tools})
    endforeach()
    set(${out} ${tools} PARENT_SCOPE)
endfunction()

# preset_tools(<configure-preset> <out-var>): every tool the preset needs: its chain's,
# and those of the packages it makes.
function(preset_tools preset out)
    preset_chain(${preset} chain)
    set(tools)
    foreach(name IN LISTS chain)
        preset_object(${name} object)
        string(JSON own ERROR_VARIABLE none GET "${object}" vendor "${vendor_prefix}/tools")
        if(NOT none)
            json_list(own_tools "${own}")
            list(APPEND tools ${own_tools})
        endif()
    endforeach()
    preset_cache_variable(${preset} PACKAGE_GENERATORS generators)
    if(generators)
        package_tools("${generators}" kind_tools)
        list(APPEND tools ${kind_tools})
    endif()
    list(REMOVE_DUPLICATES tools)
    set(${out} ${tools} PARENT_SCOPE)
endfunction()

# vendor_tools(<list> <out-var>): one of the file's own lists of tools: ci-tools,
# repository-tools or image-tools.
function(vendor_tools list out)
    string(JSON array GET "${presets_json}" vendor "${vendor_prefix}/${list}")
    json_list(tools "${array}")
    set(${out} ${tools} PARENT_SCOPE)
endfunction()

# debian_package(<tool> <out-var>): the Debian package that has the tool.
function(debian_package tool out)
    string(JSON package ERROR_VARIABLE none GET "${presets_json}" vendor "${vendor_prefix}/debian-packages" "${tool}")
    if(none)
        message(FATAL_ERROR "CMakePresets.json names no Debian package for the tool '${tool}' "
                            "(vendor \"${vendor_prefix}/debian-packages\")")
    endif()
    set(${out} "${package}" PARENT_SCOPE)
endfunction()

# tools_with_packages(<out-var> <tool>...): each tool as TOOL=PACKAGE, as the tests' scripts
# take them (machinery/tools.py), so that a missing one names the package to install.
function(tools_with_packages out)
    set(entries)
    foreach(tool IN LISTS ARGN)
        debian_package("${tool}" package)
        list(APPEND entries "${tool}=${package}")
    endforeach()
    set(${out} ${entries} PARENT_SCOPE)
endfunction()

# missing_packages(<out-var> <python> <tool>...): the Debian packages of the tools this
# machine lacks, Python modules as <python> finds them; with ASSUME_NOTHING_INSTALLED, of
# every tool, as a new machine would lack them (what a builder installs up front, and
# what proves the lists are all read whatever this machine has).
function(missing_packages out python)
    set(missing)
    foreach(tool IN LISTS ARGN)
        if(ASSUME_NOTHING_INSTALLED)
            set(found FALSE)
        elseif(tool MATCHES "^py:(.+)$")
            execute_process(COMMAND "${python}" -c "import ${CMAKE_MATCH_1}" RESULT_VARIABLE failed
                            OUTPUT_QUIET ERROR_QUIET)
            set(found TRUE)
            if(failed)
                set(found FALSE)
            endif()
        elseif(IS_ABSOLUTE "${tool}")
            file(GLOB found "${tool}")
        else()
            find_program(found "${tool}" NO_CACHE)
        endif()
        if(NOT found)
            debian_package("${tool}" package)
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
    set(configure)
    set(platforms)
    string(JSON count LENGTH "${presets_json}" configurePresets)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON name GET "${presets_json}" configurePresets ${index} name)
        string(JSON hidden ERROR_VARIABLE not_hidden GET "${presets_json}" configurePresets ${index} hidden)
        if(hidden)
            continue()
        endif()
        list(APPEND configure ${name})
        preset_cache_variable(${name} PACKAGE_GENERATORS generators)
        if(generators)
            list(APPEND platforms ${name})
        endif()
    endforeach()
    set(${prefix}_configure ${configure} PARENT_SCOPE)
    set(${prefix}_platforms ${platforms} PARENT_SCOPE)
endfunction()

# preset_python(<preset> <out-var>): the Python the preset's build runs its scripts with.
function(preset_python preset out)
    preset_cache_variable(${preset} Python3_EXECUTABLE python)
    if(NOT python)
        find_program(python python3 NO_CACHE)
    endif()
    set(${out} "${python}" PARENT_SCOPE)
endfunction()
