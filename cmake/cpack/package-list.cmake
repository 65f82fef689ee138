# Run by CPack once a generator has made its packages: writes the names of the files it
# made, one per line, to <build>/package-lists/<binary|source>-<generator>.txt. CPack
# moves them from its staging folder into the build folder after this script.
if(CPACK_INSTALLED_DIRECTORIES)
    set(kind source)
else()
    set(kind binary)
endif()
# CPack's External generator (the MSI) also counts its own metadata, a .json, as a package.
list(FILTER CPACK_PACKAGE_FILES EXCLUDE REGEX "\\.json$")
set(names "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${file}" NAME)
    string(APPEND names "${name}\n")
endforeach()
# The MSI is the one package CPack's External generator makes (cmake/package-msi.cmake).
string(REPLACE "External" "MSI" generator "${CPACK_GENERATOR}")
file(WRITE "${CPACK_PACKAGE_LIST_DIR}/${kind}-${generator}.txt" "${names}")
