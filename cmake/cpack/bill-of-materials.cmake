# Run by CPack once it has made a binary package: writes its bill of materials beside it,
# <package>.cdx.json (machinery/sbom.py), from what the programs were built from
# (cmake/components.cmake) and the package's own files.
if(CPACK_INSTALLED_DIRECTORIES OR NOT CPACK_LINKED_COMPONENTS_FILE)
    return()
endif()
# CPack's External generator (the MSI) also counts its own metadata, a .json, as a package.
list(FILTER CPACK_PACKAGE_FILES EXCLUDE REGEX "\\.json$")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    execute_process(
        COMMAND ${CPACK_MACHINERY} machinery.sbom
                --components "${CPACK_LINKED_COMPONENTS_FILE}" --package "${package}"
                --project "${CPACK_PACKAGE_NAME}" --version "${CPACK_PACKAGE_VERSION}" --license "${CPACK_PROJECT_LICENSE}"
                --commit "${CPACK_PROJECT_COMMIT}" --out "${CPACK_PACKAGE_DIRECTORY}/${name}.cdx.json"
        COMMAND_ERROR_IS_FATAL ANY
    )
endforeach()
