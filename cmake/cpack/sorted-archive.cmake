# Run by CPack once it has made a package: for a .tar.gz, writes the archive again with
# its members sorted by name. CPack adds the files in the order the file system lists
# them, which differs from one file system to the next, so the same commit would give
# archives of other bytes elsewhere. GNU tar is given the members in sorted order; each
# keeps its owner (root), its mode and its time (SOURCE_DATE_EPOCH, which CPack stamped),
# and gzip records no name or time. The .deb and the .rpm need nothing of the kind: dpkg-deb and rpm sort.
# GNU tar's --sort=name would sort only what it reads from a folder: recursing from the top
# folder, of which CPack writes no entry, it would add one, timed when it was unpacked. The
# list of CPack's own members, sorted, keeps exactly those. Debian's strip-nondeterminism
# normalises archives' times and headers, not the order of a tar's members.
if(NOT CPACK_GENERATOR STREQUAL "TGZ")
    return()
endif()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${archive}.tree")
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${tree}")
    execute_process(COMMAND tar -xpzf "${archive}" -C "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND tar -tzf "${archive}" OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" members "${members}")
    string(REPLACE "\n" ";" members "${members}")
    list(SORT members)
    list(JOIN members "\n" members)
    file(WRITE "${tree}.members" "${members}\n")
    execute_process(
        COMMAND tar --no-recursion --format=gnu --owner=0 --group=0 --numeric-owner -C "${tree}"
                -T "${tree}.members" -cf -
        COMMAND gzip -9 -n
        OUTPUT_FILE "${archive}"
        COMMAND_ERROR_IS_FATAL ANY
    )
    file(REMOVE_RECURSE "${tree}" "${tree}.members")
endforeach()
