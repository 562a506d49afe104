# Compiles through ccache when it is installed. Paths inside the repository
# are hashed relative to it and the build folder's own path is left out, so a
# fresh clone elsewhere on the same machine reuses what earlier builds compiled.
# The cache lives in ccache's default place, the user's cache folder.
option(KV_CCACHE "Compile through ccache when it is installed" ON)
if(KV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(KV_CCACHE_PROGRAM ccache)
  if(KV_CCACHE_PROGRAM)
    get_filename_component(_kv_repository_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
    set(_kv_ccache_launcher
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${_kv_repository_root}
      CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_MAXSIZE=12G
      ${KV_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_kv_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_kv_ccache_launcher})
  endif()
endif()
