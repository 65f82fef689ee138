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
# The list of installed programs links to the project's license, on the SPDX license list.
execute_process(
    COMMAND ${MACHINERY} machinery.spdx licenses "${PROJECT_LICENSE}"
    OUTPUT_VARIABLE project_licenses
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY
)
string(REPLACE "\n" ";" project_licenses "${project_licenses}")
list(GET project_licenses 0 project_license)
set(CPACK_MSI_LICENSE_URL "https://spdx.org/licenses/${project_license}.html")
