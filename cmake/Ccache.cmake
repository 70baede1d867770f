# Use ccache when present. The base directory makes absolute paths relative so that several
# checkouts side by side share hits; juce_core stamps __DATE__, hence time_macros.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    get_filename_component(TUNDREL_CCACHE_BASE "${CMAKE_SOURCE_DIR}/.." ABSOLUTE)
    set(TUNDREL_CCACHE_LAUNCHER
        ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${TUNDREL_CCACHE_BASE}
        CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${TUNDREL_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TUNDREL_CCACHE_LAUNCHER})
endif()
