# Generates build_info.h with the version text and, when built from a git checkout, the commit id.
# The commit is read at build time so a rebuild after a new commit picks it up.
set(CORVALITH_BUILD_INFO_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(corvalith_build_info_gen
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${CORVALITH_BUILD_INFO_DIR}/build_info.h
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/WriteBuildInfo.cmake
    BYPRODUCTS ${CORVALITH_BUILD_INFO_DIR}/build_info.h
    COMMENT "Writing build_info.h")
