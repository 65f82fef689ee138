# Run by CPack once the files of a package are staged: for the .deb only, lays the files
# Debian asks for beside the programs. In the documents' folder the files of
# CPACK_DEBIAN_IN_PLACE_OF_LICENSE (cmake/packaging.cmake) replace LICENSE: the copyright
# file holds the license, and the changelog is compressed as Debian's are. lintian's
# overrides go where lintian reads them. The programs also lose the compilers' version
# notes (.comment), as Debian's own packaging strips them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_DEBIAN_DOC_DIR}")
file(REMOVE "${doc}/LICENSE")
foreach(name IN LISTS CPACK_DEBIAN_IN_PLACE_OF_LICENSE)
    string(REGEX REPLACE "\\.gz$" "" plain "${name}")
    file(COPY "${CPACK_DEBIAN_FILES_DIR}/${plain}" DESTINATION "${doc}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(NOT plain STREQUAL name)
        execute_process(COMMAND gzip -9 -n -f "${doc}/${plain}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
get_filename_component(overrides_folder "${root}/${CPACK_DEBIAN_LINTIAN_OVERRIDES}" DIRECTORY)
file(MAKE_DIRECTORY "${overrides_folder}")
file(COPY_FILE "${CPACK_DEBIAN_FILES_DIR}/lintian-overrides" "${root}/${CPACK_DEBIAN_LINTIAN_OVERRIDES}")
file(CHMOD "${root}/${CPACK_DEBIAN_LINTIAN_OVERRIDES}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Folders made here, as those CPack makes, as Debian's packages have them, whatever the umask.
file(CHMOD_RECURSE "${root}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(GLOB programs "${root}/${CPACK_DEBIAN_BIN_DIR}/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_DEBIAN_STRIP}" --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
