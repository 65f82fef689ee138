# PROGRAM_LINKAGE, which a preset declares, says how the programs must be linked, and the
# tests and packages hold them to it: dynamic, the toolchain's default; static, with no
# shared library at all, so that one file runs as it is on any Linux of its processor, at
# a fixed address; static-pie, the same, still loading at a random address, which needs
# the C library's start-up file for it (rcrt1.o). A toolchain that cannot link the
# declared way stops the configure step: it never falls back to a weaker linkage.
set(PROGRAM_LINKAGE dynamic CACHE STRING "How the programs are linked: dynamic, static or static-pie")
set_property(CACHE PROGRAM_LINKAGE PROPERTY STRINGS dynamic static static-pie)

add_library(project_linkage INTERFACE)
if(PROGRAM_LINKAGE STREQUAL "dynamic")
    return()
elseif(NOT PROGRAM_LINKAGE MATCHES "^static(-pie)?$")
    message(FATAL_ERROR "PROGRAM_LINKAGE is '${PROGRAM_LINKAGE}', not dynamic, static or static-pie")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/link-option-probe.cmake")

set(static_link_option -${PROGRAM_LINKAGE})
check_link_option(CAN_LINK_${PROGRAM_LINKAGE} ${static_link_option})
if(NOT CAN_LINK_${PROGRAM_LINKAGE})
    message(FATAL_ERROR "PROGRAM_LINKAGE is ${PROGRAM_LINKAGE}, and ${CMAKE_CXX_COMPILER} cannot link "
                        "${static_link_option} (for a static PIE, its C library needs rcrt1.o). Install a "
                        "toolchain that can, or declare another linkage in the preset.")
endif()
message(STATUS "Linkage: ${PROGRAM_LINKAGE}")
# The programs are compiled position-independent (cmake/hardening.cmake), and CMake
# links such a program with the options below; here they make it static. Added as a
# separate option, -static-pie or -static would lose to CMake's -pie.
list(TRANSFORM CMAKE_CXX_LINK_OPTIONS_PIE REPLACE "^-pie$" ${static_link_option})

# Only what the programs use of the static runtime is kept.
target_compile_options(project_linkage INTERFACE -ffunction-sections -fdata-sections)
target_link_options(project_linkage INTERFACE -Wl,--gc-sections)

# A static PIE relocates itself at start-up; packed relative relocations (DT_RELR) make
# that a short walk over a bitmap. A static program at a fixed address has none to pack.
# A linker that does not know the option only warns that it ignores it, which the probe
# takes for a refusal.
if(PROGRAM_LINKAGE STREQUAL "static-pie")
    check_link_option(HAVE_PACKED_RELATIVE_RELOCATIONS -static-pie -Wl,-z,pack-relative-relocs)
    if(HAVE_PACKED_RELATIVE_RELOCATIONS)
        target_link_options(project_linkage INTERFACE -Wl,-z,pack-relative-relocs)
        message(STATUS "Linkage: relative relocations packed (DT_RELR)")
    else()
        message(STATUS "Linkage: relative relocations not packed: the linker of ${CMAKE_CXX_COMPILER} "
                       "cannot (-z pack-relative-relocs needs binutils 2.38 and glibc 2.36 or newer, "
                       "and only some processors have it), so the programs start a little slower")
    endif()
endif()
