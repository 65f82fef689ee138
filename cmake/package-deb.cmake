# The .deb (included by cmake/packaging.cmake). The summary is its synopsis.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${package_description}")
# Dependencies on shared libraries are read off the programs themselves; a static
# build has none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Debian wants beside the programs: a machine-readable copyright file with the
# license, the changelog, and lintian's overrides, each with its reason. The first two
# stand in the documents' folder in place of LICENSE (cmake/cpack/debian-files.cmake), and
# the package checks expect just that.
set(debian_files "${PROJECT_BINARY_DIR}/packaging/debian")
set(DEBIAN_COPYRIGHT "${debian_files}/copyright")
set(DEBIAN_IN_PLACE_OF_LICENSE copyright changelog.gz)
set(DEBIAN_LINTIAN_OVERRIDES "share/lintian/overrides/${PROJECT_NAME}")
set(CPACK_DEBIAN_IN_PLACE_OF_LICENSE ${DEBIAN_IN_PLACE_OF_LICENSE})
set(CPACK_DEBIAN_LINTIAN_OVERRIDES "${DEBIAN_LINTIAN_OVERRIDES}")
write_package_changelog(debian "${debian_files}/changelog" --package "${PROJECT_NAME}" --maintainer "${PACKAGE_CONTACT}")
# What lintian says of a static program, by its linkage (see the overrides file).
set(lintian_static_tag_static-pie shared-library-lacks-prerequisites)
set(lintian_static_tag_static statically-linked-binary)
set(LINTIAN_STATIC_OVERRIDES "")
if(DEFINED lintian_static_tag_${PROGRAM_LINKAGE})
    get_property(programs GLOBAL PROPERTY PROJECT_PROGRAMS)
    foreach(program IN LISTS programs)
        string(APPEND LINTIAN_STATIC_OVERRIDES
               "${PROJECT_NAME}: ${lintian_static_tag_${PROGRAM_LINKAGE}} [usr/${CMAKE_INSTALL_BINDIR}/${program}]\n")
    endforeach()
endif()
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides.in" "${debian_files}/lintian-overrides" @ONLY)
set(CPACK_DEBIAN_FILES_DIR "${debian_files}")
set(CPACK_DEBIAN_DOC_DIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_DEBIAN_BIN_DIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_DEBIAN_STRIP "${CMAKE_STRIP}")
list(APPEND CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack/debian-files.cmake")
