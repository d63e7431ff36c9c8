# Precompiled headers. Nearly every source parses the JSON library and the same standard headers, and every window
# source parses Qt: each library precompiles them once for its own sources, and the test programs of one folder share
# the set their first program precompiles (same libraries, so the same flags).
option(CORVALITH_PCH "Precompile the headers most sources include" ON)

set(CORVALITH_PCH_STD <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <optional> <set> <string>
    <string_view> <unordered_map> <vector> <nlohmann/json.hpp>)
set(CORVALITH_PCH_QT <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)

# corvalith_precompile(target [extra headers...]): the common set plus the extras.
function(corvalith_precompile target)
    if(CORVALITH_PCH)
        target_precompile_headers(${target} PRIVATE ${CORVALITH_PCH_STD} ${ARGN})
    endif()
endfunction()

# corvalith_precompile_group(targets... HEADERS extras...): the first target precompiles, the others reuse its set.
function(corvalith_precompile_group)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "HEADERS")
    if(NOT CORVALITH_PCH OR NOT arg_UNPARSED_ARGUMENTS)
        return()
    endif()
    list(POP_FRONT arg_UNPARSED_ARGUMENTS first)
    target_precompile_headers(${first} PRIVATE ${CORVALITH_PCH_STD} ${arg_HEADERS})
    foreach(target ${arg_UNPARSED_ARGUMENTS})
        target_precompile_headers(${target} REUSE_FROM ${first})
    endforeach()
endfunction()
