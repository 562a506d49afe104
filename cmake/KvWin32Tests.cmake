# The Windows build is not part of this build: everything that cross-builds
# is built with mingw-w64 and its tests run under Wine by
# scripts/test-win32.sh, which this one ctest entry (label `win32`) runs in a
# folder of this build.
add_test(NAME win32_services
  COMMAND ${KV_ROOT}/scripts/test-win32.sh ${CMAKE_BINARY_DIR}/win32-cross)
# The cross build includes GoogleTest; the first run also creates the Wine prefix.
set_tests_properties(win32_services PROPERTIES LABELS win32 TIMEOUT 1200)
