# install_recorded(<destination> <file>...): install(FILES) that also records where each
# file lands, relative to the install prefix, in the global property
# PROJECT_INSTALLED_FILES. The install test and the package checks hold what is
# installed, and what each package holds, to that list, so the layout is written only
# where a file is installed.
function(install_recorded destination)
    install(FILES ${ARGN} DESTINATION "${destination}")
    foreach(file IN LISTS ARGN)
        get_filename_component(name "${file}" NAME)
        set_property(GLOBAL APPEND PROPERTY PROJECT_INSTALLED_FILES "${destination}/${name}")
    endforeach()
endfunction()

# install_programs_recorded(<destination> <target>...): the same for programs, which are
# also recorded in PROJECT_INSTALLED_PROGRAMS, and each in its target's property
# PROJECT_INSTALLED_PATH.
function(install_programs_recorded destination)
    install(TARGETS ${ARGN} RUNTIME DESTINATION "${destination}")
    foreach(target IN LISTS ARGN)
        set(path "${destination}/$<TARGET_FILE_NAME:${target}>")
        set_property(GLOBAL APPEND PROPERTY PROJECT_INSTALLED_FILES "${path}")
        set_property(GLOBAL APPEND PROPERTY PROJECT_INSTALLED_PROGRAMS "${path}")
        set_property(TARGET ${target} PROPERTY PROJECT_INSTALLED_PATH "${path}")
    endforeach()
endfunction()
