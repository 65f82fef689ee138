# Run by CPack once a generator has made its packages: writes the names of the files it
# made, one per line, to <build>/package-lists/<binary|source>-<generator>.txt. CPack
# moves them from its staging folder into the build folder after this script.
if(CPACK_INSTALLED_DIRECTORIES)
    set(kind source)
else()
    set(kind binary)
endif()
set(names "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${file}" NAME)
    string(APPEND names "${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_LIST_DIR}/${kind}-${CPACK_GENERATOR}.txt" "${names}")
