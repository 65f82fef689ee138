# Run by CPack's External generator (MSI in PACKAGE_GENERATORS, cmake/package-msi.cmake)
# once it has staged the install: makes the Windows installer of the staged files, which
# CPack then gives its checksum file and the post-build scripts their bill of materials.
set(msi "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
execute_process(
    COMMAND ${CPACK_MACHINERY} machinery.make_msi
            --tree "${CPACK_TEMPORARY_DIRECTORY}" --out "${msi}" --name "${CPACK_PACKAGE_NAME}"
            --version "${CPACK_PACKAGE_VERSION}" --manufacturer "${CPACK_PACKAGE_VENDOR}"
            --upgrade-code "${CPACK_MSI_UPGRADE_CODE}" --architecture "${CPACK_MSI_ARCHITECTURE}"
            --home-page "${CPACK_PACKAGE_HOMEPAGE_URL}" --update-url "${CPACK_MSI_UPDATE_URL}"
            --revision "${CPACK_PROJECT_COMMIT}"
    COMMAND_ERROR_IS_FATAL ANY
)
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
