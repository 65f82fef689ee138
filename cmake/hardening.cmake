# Both programs read whatever a stranger types or pipes in, so they are built the way a
# distribution builds such programs: the options of the OpenSSF "Compiler Options
# Hardening Guide for C and C++" that GCC and Clang support. One list serves every
# target, less the options that a preset declares its target cannot have
# (HARDENING_LEFT_OUT: the ELF linker options on Windows, the PE ones elsewhere, x86's
# control-flow protection on other processors). Every other option is probed, and one
# the toolchain rejects stops the configure step: no protection is dropped unnoticed.
# binary.headers (machinery/check_binary.py) reads what the options leave in the files.
# Two leave nothing it could read: control-flow protection (Intel CET), which the linker
# keeps only where every object carries it, and Debian 12's static C and C++ runtimes do
# not; and the stack protector and the fortified functions, which mark only functions
# that need them, and `main` has no buffer.
include(CheckCXXSourceCompiles)
include(CheckPIESupported)
include("${CMAKE_CURRENT_LIST_DIR}/link-option-probe.cmake")

add_library(project_hardening INTERFACE)

# Address space layout randomisation on ELF targets; Windows programs get it from
# --dynamicbase below.
check_pie_supported(LANGUAGES CXX)
set_property(TARGET project_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)

set(hardening_compile_options
    -fstack-protector-strong
    -fstack-clash-protection
    -fcf-protection=full
)
set(hardening_link_options
    # ELF: relocated data read-only after start-up, every symbol bound at start-up,
    # no executable stack.
    -Wl,-z,relro
    -Wl,-z,now
    -Wl,-z,noexecstack
    # PE: the same protections as the image's flags: ASLR, with high entropy on 64-bit
    # Windows, and data execution prevention.
    -Wl,--dynamicbase
    -Wl,--high-entropy-va
    -Wl,--nxcompat
)

set(HARDENING_LEFT_OUT "-Wl,--dynamicbase;-Wl,--high-entropy-va;-Wl,--nxcompat" CACHE STRING
    "The hardening options the target cannot have, which are left out (the rest must all be accepted)")
if(HARDENING_LEFT_OUT)
    list(REMOVE_ITEM hardening_compile_options ${HARDENING_LEFT_OUT})
    list(REMOVE_ITEM hardening_link_options ${HARDENING_LEFT_OUT})
endif()

set(rejected_options)
include(CMakePushCheckState)
foreach(option IN LISTS hardening_compile_options)
    string(MAKE_C_IDENTIFIER "HAVE_COMPILER${option}" have_option)
    # The probe has a buffer, so that the protections are really compiled in and linked
    # with their runtime support, which some targets lack (wasi-libc has no stack
    # protector). An option the compiler accepts but ignores for the target (clang for
    # WebAssembly with -fstack-clash-protection) only warns: that counts as rejected too.
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_FLAGS "-Werror ${option}")
    check_cxx_source_compiles([[
        #include <cstring>
        int main(int argc, char** argv)
        {
            char buffer[64];
            std::strncpy(buffer, argv[0], sizeof buffer - 1);
            return buffer[argc % 63];
        }
    ]] ${have_option})
    cmake_pop_check_state()
    # Also on the link, as in the probe: there the driver adds the runtime support an
    # option needs, such as MinGW's libssp for the stack protector.
    if(${have_option})
        target_compile_options(project_hardening INTERFACE "${option}")
        target_link_options(project_hardening INTERFACE "${option}")
    else()
        list(APPEND rejected_options "${option}")
    endif()
endforeach()
foreach(option IN LISTS hardening_link_options)
    string(MAKE_C_IDENTIFIER "HAVE_LINKER${option}" have_option)
    check_link_option(${have_option} "${option}")
    if(${have_option})
        target_link_options(project_hardening INTERFACE "${option}")
    else()
        list(APPEND rejected_options "${option}")
    endif()
endforeach()
if(rejected_options)
    list(JOIN rejected_options " " rejected_options)
    message(FATAL_ERROR "Hardening: ${CMAKE_CXX_COMPILER} rejects ${rejected_options}. Where the target cannot "
                        "have an option, declare it in the preset's HARDENING_LEFT_OUT.")
endif()
list(JOIN HARDENING_LEFT_OUT " " left_out)
message(STATUS "Hardening: every option, less those the preset says the target cannot have: ${left_out}")

# Bounds checks in the C++ library, in every build.
target_compile_definitions(project_hardening INTERFACE _GLIBCXX_ASSERTIONS)
# Checked variants of the C library's memory and string functions. They need the
# optimiser (glibc warns without it), and some compilers define a level of their own,
# which a redefinition would warn about.
target_compile_options(
    project_hardening
    INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>
)
