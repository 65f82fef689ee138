# check_link_option(<variable> <option>...): whether the toolchain links a program with the
# options, as CMake's check_linker_flag tells, and with no word that it ignores one. GNU ld
# only warns of a -z keyword it does not know ("-z relro ignored") and links all the same,
# which check_linker_flag's patterns take for success; a probe that passed such an option
# would leave the protection out unnoticed.
include(CheckCXXSourceCompiles)
include(CMakeCheckCompilerFlagCommonPatterns)
include(CMakePushCheckState)

function(check_link_option variable)
    check_compiler_flag_common_patterns(refusals)
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
    check_cxx_source_compiles("int main() { return 0; }" ${variable} ${refusals} FAIL_REGEX "[^a-z]ignored")
    cmake_pop_check_state()
endfunction()
