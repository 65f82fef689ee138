# The tests and the packaging run the modules of the project's Python package,
# machinery/, some of which import Debian's modules (pyelftools, python3-debian and
# others); the programs themselves need no Python.
#
# require_python_modules(<module>...): Python3_EXECUTABLE is an interpreter that imports
# each module. A Python of one's own (pyenv, conda, a venv) first on the PATH often lacks
# the distribution's modules; where it does and /usr/bin/python3 has them, the build takes
# that one, and says so, unless Python3_EXECUTABLE was chosen (-D, a preset). Where neither has a module, configuring stops, naming the
# interpreter, the module, its Debian package and the remedies, rather than letting a
# test fail after the build.
#
# MACHINERY is the command that runs a module of the package with that interpreter, from
# any folder: ${MACHINERY} machinery.<module> <argument>...
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/presets.cmake")
if(DEFINED CACHE{Python3_EXECUTABLE})
    set(python_chosen TRUE)
else()
    set(python_chosen FALSE)
endif()
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
set(distribution_python /usr/bin/python3)

macro(set_machinery_command)
    set(MACHINERY "${CMAKE_COMMAND}" -E env "PYTHONPATH=${PROJECT_SOURCE_DIR}" "${Python3_EXECUTABLE}" -m)
endmacro()
set_machinery_command()

# python_lacks(<python> <out-var> <module>...): the modules the interpreter cannot import.
function(python_lacks python out)
    set(lacking)
    foreach(module IN LISTS ARGN)
        execute_process(COMMAND "${python}" -c "import ${module}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
        if(failed)
            list(APPEND lacking ${module})
        endif()
    endforeach()
    set(${out} ${lacking} PARENT_SCOPE)
endfunction()

macro(require_python_modules)
    python_lacks("${Python3_EXECUTABLE}" python_lacking ${ARGN})
    if(python_lacking AND NOT python_chosen AND NOT Python3_EXECUTABLE STREQUAL distribution_python
       AND EXISTS "${distribution_python}")
        python_lacks("${distribution_python}" distribution_lacking ${ARGN})
        if(NOT distribution_lacking)
            message(STATUS "${Python3_EXECUTABLE} cannot import ${python_lacking}; the tests and packages "
                           "use ${distribution_python}, which can")
            set(Python3_EXECUTABLE "${distribution_python}" CACHE FILEPATH "The Python of the tests and packages"
                FORCE)
            set(Python3_EXECUTABLE "${distribution_python}")
            set(python_lacking)
        endif()
    endif()
    if(python_lacking)
        set(python_packages)
        foreach(module IN LISTS python_lacking)
            debian_package("py:${module}" package)
            list(APPEND python_packages ${package})
        endforeach()
        list(JOIN python_lacking ", " python_lacking)
        list(JOIN python_packages " " python_packages)
        message(FATAL_ERROR
            "${Python3_EXECUTABLE}, the Python found for the tests and packages, cannot import "
            "${python_lacking}. Either install Debian's ${python_packages} and, if that Python is not "
            "${distribution_python}, configure again with -D Python3_EXECUTABLE=${distribution_python}; "
            "or install ${python_lacking} into ${Python3_EXECUTABLE}. A build of the programs alone needs no "
            "Python: -D BUILD_TESTING=OFF.")
    endif()
    set_machinery_command()
endmacro()
