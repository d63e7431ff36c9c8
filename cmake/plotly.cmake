# plotly.js, the chart library the risk report page draws with, built into the program so the page opens offline.
# The npm package of one pinned release is fetched once into a download folder outside the build tree (a fresh clone
# and every build folder reuse it), checked against its published hash on every configure, and its script is
# assembled into the program as read-only data (.incbin), untouched: its licence header travels with it.
#
# Offline: point CORVALITH_PLOTLY_TARBALL at a copy of the package, or put it into CORVALITH_DOWNLOAD_CACHE.
#
# Use: corvalith_embed_plotly(<target>) adds the library to <target>; reports/plotly_js.h reads it.

set(CORVALITH_PLOTLY_VERSION 4.3.1)
set(CORVALITH_PLOTLY_FILE plotly.js-dist-min-${CORVALITH_PLOTLY_VERSION}.tgz)
set(CORVALITH_PLOTLY_URL https://registry.npmjs.org/plotly.js-dist-min/-/${CORVALITH_PLOTLY_FILE})
# The registry's integrity (sha512-l+I30mRR...) as hexadecimal digits.
set(CORVALITH_PLOTLY_SHA512
    97e237d26451e9119ce77d560ab5c797613c2b5ee556fb16050164633cfcef416e76918b6378375bf7e053dedf3f53edd9f657015f749a2579e80bccb9f03d12
)

if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_corvalith_cache_root "$ENV{XDG_CACHE_HOME}")
else()
    set(_corvalith_cache_root "$ENV{HOME}/.cache")
endif()
set(CORVALITH_DOWNLOAD_CACHE "${_corvalith_cache_root}/corvalith-downloads"
    CACHE PATH "Folder that keeps downloaded build inputs (the chart library) between builds and clones")
set(CORVALITH_PLOTLY_TARBALL ""
    CACHE FILEPATH "A local ${CORVALITH_PLOTLY_FILE} to build from instead of downloading it (offline builds)")

set(_corvalith_plotly_help
    "Download ${CORVALITH_PLOTLY_URL} on a machine with network access (or run `npm pack plotly.js-dist-min@${CORVALITH_PLOTLY_VERSION}`) and either put it into ${CORVALITH_DOWNLOAD_CACHE} or configure with -DCORVALITH_PLOTLY_TARBALL=/path/to/${CORVALITH_PLOTLY_FILE}."
)

# Whether `file` holds the pinned package; `result` is set to TRUE or FALSE.
function(_corvalith_plotly_matches file result)
    set(${result} FALSE PARENT_SCOPE)
    if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
        file(SHA512 "${file}" digest)
        if(digest STREQUAL CORVALITH_PLOTLY_SHA512)
            set(${result} TRUE PARENT_SCOPE)
        endif()
    endif()
endfunction()

if(CORVALITH_PLOTLY_TARBALL)
    set(_corvalith_plotly_tgz "${CORVALITH_PLOTLY_TARBALL}")
    _corvalith_plotly_matches("${_corvalith_plotly_tgz}" _corvalith_plotly_ok)
    if(NOT _corvalith_plotly_ok)
        message(FATAL_ERROR "CORVALITH_PLOTLY_TARBALL (${_corvalith_plotly_tgz}) is missing or is not "
                            "plotly.js-dist-min ${CORVALITH_PLOTLY_VERSION} (its SHA-512 differs). "
                            "${_corvalith_plotly_help}")
    endif()
else()
    set(_corvalith_plotly_tgz "${CORVALITH_DOWNLOAD_CACHE}/${CORVALITH_PLOTLY_FILE}")
    _corvalith_plotly_matches("${_corvalith_plotly_tgz}" _corvalith_plotly_ok)
    if(NOT _corvalith_plotly_ok)
        message(STATUS "Downloading plotly.js-dist-min ${CORVALITH_PLOTLY_VERSION} into ${CORVALITH_DOWNLOAD_CACHE}")
        file(MAKE_DIRECTORY "${CORVALITH_DOWNLOAD_CACHE}")
        # Into a name of this configure's own, then renamed: a broken or concurrent download never leaves a file
        # under the final name.
        string(RANDOM LENGTH 8 _corvalith_suffix)
        set(_corvalith_partial "${_corvalith_plotly_tgz}.part-${_corvalith_suffix}")
        # The hash is checked here rather than by file(DOWNLOAD): its own check stops the configure with a bare
        # hash mismatch when the network is missing.
        file(DOWNLOAD "${CORVALITH_PLOTLY_URL}" "${_corvalith_partial}" TLS_VERIFY ON INACTIVITY_TIMEOUT 60 TIMEOUT 600
             STATUS _corvalith_status)
        list(GET _corvalith_status 0 _corvalith_code)
        list(GET _corvalith_status 1 _corvalith_reason)
        _corvalith_plotly_matches("${_corvalith_partial}" _corvalith_plotly_ok)
        if(NOT _corvalith_code EQUAL 0 OR NOT _corvalith_plotly_ok)
            file(REMOVE "${_corvalith_partial}")
            if(_corvalith_code EQUAL 0)
                set(_corvalith_reason "the file differs from the published package (SHA-512)")
            endif()
            message(FATAL_ERROR "Could not download the chart library plotly.js-dist-min ${CORVALITH_PLOTLY_VERSION} "
                                "from ${CORVALITH_PLOTLY_URL}: ${_corvalith_reason}. ${_corvalith_plotly_help}")
        endif()
        file(RENAME "${_corvalith_partial}" "${_corvalith_plotly_tgz}")
    endif()
endif()

# Extracted once per build folder and version; the hash above was checked on this configure.
set(_corvalith_plotly_dir "${CMAKE_BINARY_DIR}/_deps/plotly-${CORVALITH_PLOTLY_VERSION}")
set(CORVALITH_PLOTLY_JS "${_corvalith_plotly_dir}/package/plotly.min.js")
if(NOT EXISTS "${CORVALITH_PLOTLY_JS}" OR NOT EXISTS "${_corvalith_plotly_dir}/package/LICENSE")
    file(REMOVE_RECURSE "${_corvalith_plotly_dir}")
    file(ARCHIVE_EXTRACT INPUT "${_corvalith_plotly_tgz}" DESTINATION "${_corvalith_plotly_dir}"
         PATTERNS package/plotly.min.js package/LICENSE)
    if(NOT EXISTS "${CORVALITH_PLOTLY_JS}")
        message(FATAL_ERROR "${_corvalith_plotly_tgz} holds no package/plotly.min.js. ${_corvalith_plotly_help}")
    endif()
endif()

function(corvalith_embed_plotly target)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/plotly_js.cpp")
    file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT [=[
// Written by cmake/plotly.cmake: plotly.js-dist-min @CORVALITH_PLOTLY_VERSION@ (MIT licence, header kept) as data.
#include "reports/plotly_js.h"

// The script's bytes as read-only data of this object, between two symbols of its own. Assembled, not compiled:
// a literal of several megabytes would take the compiler minutes.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        ".globl corvalith_plotly_js_begin\n"
        ".hidden corvalith_plotly_js_begin\n"
        "corvalith_plotly_js_begin:\n"
        ".incbin \"@CORVALITH_PLOTLY_JS@\"\n"
        ".globl corvalith_plotly_js_end\n"
        ".hidden corvalith_plotly_js_end\n"
        "corvalith_plotly_js_end:\n"
        ".byte 0\n"
        ".popsection\n");

extern "C" const char corvalith_plotly_js_begin[];
extern "C" const char corvalith_plotly_js_end[];

namespace corvalith::reports {

std::string_view plotly_js()
{
    return {corvalith_plotly_js_begin, static_cast<std::size_t>(corvalith_plotly_js_end - corvalith_plotly_js_begin)};
}

std::string_view plotly_version()
{
    return "@CORVALITH_PLOTLY_VERSION@";
}

} // namespace corvalith::reports
]=])
    target_sources(${target} PRIVATE "${source}")
    # The assembler reads the script itself: rebuild when it changes, and keep the precompiled headers out of a
    # file that needs none.
    set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${CORVALITH_PLOTLY_JS}"
                                SKIP_PRECOMPILE_HEADERS ON)
endfunction()
