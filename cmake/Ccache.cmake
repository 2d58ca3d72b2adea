# Routes compilation through ccache when it is installed. The base directory makes cache
# entries independent of where the checkout lives, so a fresh clone in CI hits the cache
# that earlier builds on this machine filled.
find_program(VELMORA_CCACHE ccache)
if(VELMORA_CCACHE)
    set(launcher "${CMAKE_BINARY_DIR}/ccache-launcher.sh")
    file(WRITE "${launcher}"
        "#!/bin/sh\n"
        "export CCACHE_BASEDIR='${CMAKE_SOURCE_DIR}'\n"
        "export CCACHE_NOHASHDIR=true\n"
        "export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime\n"
        "exec '${VELMORA_CCACHE}' \"$@\"\n")
    file(CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_C_COMPILER_LAUNCHER "${launcher}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${launcher}")
endif()
