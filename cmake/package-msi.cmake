# The Windows installer (included by cmake/packaging.cmake where PACKAGE_GENERATORS names
# MSI): CPack's External generator stages the install, as for the ZIP, and
# cmake/cpack/msi.cmake makes the installer of it with msitools
# (machinery/make_msi.py), per user, on the PATH, upgrading in place.
#
# The UpgradeCode is what makes every version of the installer, of either Windows
# platform, the same product to Windows Installer: it never changes.
set(MSI_UPGRADE_CODE 403B125B-EE32-4137-8081-13498550F848)
set(MSI_ARCHITECTURE "" CACHE STRING "The Windows platform of the installer, as wixl and winget name it (x64, x86)")
if(NOT MSI_ARCHITECTURE)
    message(FATAL_ERROR "A build that makes an MSI declares MSI_ARCHITECTURE in its preset, as wixl and winget name it")
endif()
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/cpack/msi.cmake")
set(CPACK_MSI_UPGRADE_CODE "${MSI_UPGRADE_CODE}")
set(CPACK_MSI_ARCHITECTURE "${MSI_ARCHITECTURE}")
# The list of installed programs links to the project's home page (CPack's
# CPACK_PACKAGE_HOMEPAGE_URL, from project()) for About and Help, and for updates to
# where the release is published, where the release names it (machinery/release.py sets
# RELEASE_URL in the environment of the builds it runs).
set(RELEASE_URL "$ENV{RELEASE_URL}" CACHE STRING "The address the release's files are published at, if known")
set(CPACK_MSI_UPDATE_URL "${RELEASE_URL}")
