# install_npm_packages(<lock-dir> <prefix> <out-var>): installs the npm packages of
# <lock-dir>/package-lock.json, exactly as it has them, into <prefix>/node_modules at
# build time, and sets <out-var> to the file that marks them installed (a dependency for
# whatever uses them). First, at configure time, it checks that `node` is at least the
# oldest Node.js every package accepts (each "engines" of the form ">=N"), rather than
# leave that to fail deep in the build or the tests.
function(install_npm_packages lock_dir prefix out)
    find_program(NPM_EXECUTABLE npm REQUIRED)
    find_program(NODE_EXECUTABLE node REQUIRED)

    file(READ "${lock_dir}/package-lock.json" lock)
    string(JSON package_count LENGTH "${lock}" packages)
    set(oldest_node 0)
    math(EXPR last "${package_count} - 1")
    foreach(index RANGE ${last})
        string(JSON name MEMBER "${lock}" packages ${index})
        string(JSON wanted ERROR_VARIABLE no_engine GET "${lock}" packages "${name}" engines node)
        if(NOT no_engine AND wanted MATCHES "^>=([0-9.]+)$" AND CMAKE_MATCH_1 VERSION_GREATER oldest_node)
            set(oldest_node ${CMAKE_MATCH_1})
        endif()
    endforeach()
    execute_process(COMMAND "${NODE_EXECUTABLE}" --version OUTPUT_VARIABLE node_version
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "^v" "" node_version "${node_version}")
    if(node_version VERSION_LESS oldest_node)
        file(RELATIVE_PATH lock_file "${PROJECT_SOURCE_DIR}" "${lock_dir}/package-lock.json")
        message(FATAL_ERROR "The npm packages of ${lock_file} need Node.js ${oldest_node} or newer; "
                            "${NODE_EXECUTABLE} is ${node_version}. packaging/README.md (WebAssembly) says what to install.")
    endif()

    set(installed "${prefix}/node_modules/.package-lock.json")
    add_custom_command(
        OUTPUT "${installed}"
        COMMAND "${CMAKE_COMMAND}" -E copy package.json package-lock.json "${prefix}"
        COMMAND "${NPM_EXECUTABLE}" ci --prefix "${prefix}" --ignore-scripts --no-audit --no-fund
        DEPENDS "${lock_dir}/package.json" "${lock_dir}/package-lock.json"
        WORKING_DIRECTORY "${lock_dir}"
        VERBATIM
    )
    set(${out} "${installed}" PARENT_SCOPE)
endfunction()
