# linked_components(<file> <field> <out-var>): the value of <field> for each component of
# the file machinery/components.py writes (what the programs are built from), in its
# order, as a list; an array field comes as its JSON text. Used by the CPack scripts;
# machinery/release.py reads the same file with Python.
function(linked_components file field out)
    file(READ "${file}" json)
    string(JSON count LENGTH "${json}" components)
    set(values)
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(index RANGE ${last})
            string(JSON value GET "${json}" components ${index} ${field})
            list(APPEND values "${value}")
        endforeach()
    endif()
    set(${out} "${values}" PARENT_SCOPE)
endfunction()
