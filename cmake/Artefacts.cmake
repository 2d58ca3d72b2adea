# Writes artefacts.json into the build tree: where this tree puts each thing that scripts, ctest
# and the Python tools use, by key. Generator expressions resolve per configuration, so a Debug
# tree names its Debug artefacts. The scripts (scripts/lib/paths.sh), the format tests and the
# analysis tests read this file; nothing else spells these paths out. A key whose value is empty
# (a target this tree does not define) is left out.
#   velmora_write_artefacts(FILE KEY VALUE [KEY VALUE ...])
function(velmora_write_artefacts file)
    set(json "{}")
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 1 ${last} 2)
        math(EXPR j "${i} + 1")
        set(key "${ARGV${i}}")
        set(value "${ARGV${j}}")
        if(value STREQUAL "")
            continue()
        endif()
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        string(JSON json SET "${json}" "${key}" "\"${value}\"")
    endforeach()
    file(GENERATE OUTPUT "${file}" CONTENT "${json}\n")
endfunction()
