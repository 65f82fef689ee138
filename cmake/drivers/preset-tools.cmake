# Prints the Debian packages that have what this machine lacks, one per line, read off
# CMakePresets.json (cmake/presets.cmake), so that only those are installed (a tool that
# came from elsewhere, such as npm with another Node.js, stays as it is):
#   cmake [-D WITH_CI_TOOLS=ON] -P cmake/drivers/preset-tools.cmake
#       every configure preset's needs, and with WITH_CI_TOOLS those of .ci/run's checks;
#   cmake -D TOOLS=<tool>;... [-D PYTHON=<python>] -P cmake/drivers/preset-tools.cmake
#       those of the tools named, Python modules as PYTHON finds them (the scripts ask
#       this way, so that the table is read in one place).
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../presets.cmake")

set(packages)
if(DEFINED TOOLS)
    missing_packages(packages "${PYTHON}" ${TOOLS})
else()
    read_presets(presets)
    foreach(preset IN LISTS presets_configure)
        preset_tools(${preset} tools)
        preset_python(${preset} python)
        missing_packages(missing "${python}" ${tools})
        list(APPEND packages ${missing})
    endforeach()
    if(WITH_CI_TOOLS)
        vendor_tools(ci-tools tools)
        vendor_tools(repository-tools repository_tools)
        vendor_tools(image-tools image_tools)
        vendor_tools(manifest-tools manifest_tools)
        missing_packages(missing "" ${tools} ${repository_tools} ${image_tools} ${manifest_tools})
        list(APPEND packages ${missing})
    endif()
endif()
list(REMOVE_DUPLICATES packages)
list(SORT packages)
list(JOIN packages "\n" packages)
# On standard output, where message() would write to standard error.
if(packages)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${packages}")
endif()
