# write_package_changelog(<format> <output> <argument>...): a package's changelog, in the
# format of its kind (debian or rpm), made from CHANGELOG.md (machinery/changelog.py), so
# that the .deb's and the .rpm's say what CHANGELOG.md says.
function(write_package_changelog format output)
    get_filename_component(folder "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(
        COMMAND ${MACHINERY} machinery.changelog
            "${PROJECT_SOURCE_DIR}/CHANGELOG.md" ${format} ${ARGN}
        OUTPUT_FILE "${output}"
        COMMAND_ERROR_IS_FATAL ANY
    )
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/machinery/changelog.py")
