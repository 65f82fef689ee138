# Run by CPack once it has made a package: for the .deb, adds the Built-Using field that
# Debian Policy (7.8) asks of a package embedding other packages' code by static linking,
# naming the exact source package of each component linked into the programs (from
# cmake/components.cmake's file). CPack writes no such field, so dpkg-deb unpacks the .deb
# and builds it again, the control file amended; SOURCE_DATE_EPOCH, which CPack exports,
# keeps the result reproducible.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_LINKED_COMPONENTS_FILE)
    return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../linked-components.cmake")
linked_components("${CPACK_LINKED_COMPONENTS_FILE}" source sources)
linked_components("${CPACK_LINKED_COMPONENTS_FILE}" version versions)
if(NOT sources)
    return()
endif()
set(built_using)
foreach(source version IN ZIP_LISTS sources versions)
    list(APPEND built_using "${source} (= ${version})")
endforeach()
list(JOIN built_using ", " built_using)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    string(REPLACE "\nDescription:" "\nBuilt-Using: ${built_using}\nDescription:" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
