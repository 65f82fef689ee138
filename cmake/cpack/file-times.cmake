# Run by CPack once the files of a package are staged, for every kind: stamps each staged
# file and folder with SOURCE_DATE_EPOCH, the last commit's time. A file installed from
# the source tree keeps its own time there, which is whenever that tree last wrote it,
# and rpm clamps only the times newer than SOURCE_DATE_EPOCH: without this, a tree whose
# files are older than the commit would make an .rpm of other bytes.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    return()
endif()
execute_process(
    COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    COMMAND_ERROR_IS_FATAL ANY
)
