# Prints the Debian packages that have what this machine lacks, one per line, read off
# CMakePresets.json (cmake/presets.cmake), so that only those are installed (a tool that
# came from elsewhere, such as npm with another Node.js, stays as it is):
#   cmake [-D WITH_CI_TOOLS=ON] -P cmake/drivers/preset-tools.cmake
#       every configure preset's needs, and with WITH_CI_TOOLS those of .ci/run's checks;
#   cmake -D PRESETS=<preset>;... [-D LISTS=<list>;...] -P cmake/drivers/preset-tools.cmake
#       those of the presets named, each with its own Python, and of the file's own lists
#       named (image-tools, manifest-tools, arch-tools, repository-tools,
#       provenance-tools, ci-tools), with the first preset's Python or PYTHON;
#   cmake -D TOOLS=<tool>;... [-D PYTHON=<python>] -P cmake/drivers/preset-tools.cmake
#       those of the tools named, Python modules as PYTHON finds them (the scripts ask
#       this way, so that the table is read in one place).
#   -D ASSUME_NOTHING_INSTALLED=ON with any of those: the packages of every tool they
#       name, as if this machine had none of them;
#   cmake -D PRINT=platforms -P cmake/drivers/preset-tools.cmake
#       prints instead the platforms of the release: the configure presets that package,
#       each with a workflow preset of its name (machinery/release.py asks);
#   cmake -D PRINT=python -D PRESETS=<preset> -P cmake/drivers/preset-tools.cmake
#       prints instead the Python the preset's build runs the machinery with (.ci/run asks).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../presets.cmake")

set(packages)
if(PRINT STREQUAL "platforms")
    read_presets(presets)
    set(packages ${presets_platforms})
elseif(PRINT STREQUAL "python" AND DEFINED PRESETS)
    list(GET PRESETS 0 preset)
    preset_python(${preset} packages)
elseif(DEFINED PRINT)
    message(FATAL_ERROR "PRINT=platforms and PRINT=python (with PRESETS) are what this script prints beside "
                        "packages, not '${PRINT}'")
elseif(DEFINED TOOLS)
    missing_packages(packages "${PYTHON}" ${TOOLS})
else()
    if(NOT DEFINED PRESETS)
        read_presets(presets)
        set(PRESETS ${presets_configure})
    endif()
    foreach(preset IN LISTS PRESETS)
        preset_tools(${preset} tools)
        preset_python(${preset} python)
        missing_packages(missing "${python}" ${tools})
        list(APPEND packages ${missing})
    endforeach()
    if(WITH_CI_TOOLS)
        list(APPEND LISTS ci-tools repository-tools image-tools manifest-tools arch-tools provenance-tools)
    endif()
    set(list_tools)
    # Not IN LISTS LISTS: CMake would read the second LISTS as its keyword again, and the
    # loop would run over nothing.
    foreach(list IN ITEMS ${LISTS})
        vendor_tools(${list} tools)
        list(APPEND list_tools ${tools})
    endforeach()
    # The lists' Python modules as the first preset's Python imports them.
    set(list_python "${PYTHON}")
    if(NOT list_python AND PRESETS)
        list(GET PRESETS 0 first_preset)
        preset_python(${first_preset} list_python)
    endif()
    missing_packages(missing "${list_python}" ${list_tools})
    list(APPEND packages ${missing})
    list(REMOVE_DUPLICATES packages)
    list(SORT packages)
endif()
list(JOIN packages "\n" packages)
# On standard output, where message() would write to standard error.
if(packages)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${packages}")
endif()
