# What `cmake --install` puts on a Linux desktop (CMake's default prefix,
# DESTDIR honoured): the program, its desktop entry (the launcher, and the
# handler of the deep-link scheme), the hicolor icons from icons/ and the
# AppStream metainfo. The entry, its icon and the metainfo are named after the
# application identifier, which is also the windows' WM_CLASS, so the desktop
# ties a running window to its entry.
include(GNUInstallDirs)

# The program's names; the install tests compare them with the program's own.
set(KV_PRODUCT_NAME "Kestrelvane")
get_target_property(KV_PROGRAM_NAME kestrelvane_desktop OUTPUT_NAME)
set(KV_DEEP_LINK_SCHEME "kestrelvane")
set(KV_DESKTOP_ENTRY "${KV_APP_IDENTIFIER}.desktop")
set(KV_METAINFO_FILE "${KV_APP_IDENTIFIER}.metainfo.xml")

# hicolor size folder -> file in icons/ (made by tools/make_icons.py).
set(KV_HICOLOR_ICONS
  16x16=16x16.png 24x24=24x24.png 32x32=32x32.png 48x48=48x48.png
  64x64=64x64.png 128x128=128x128.png 256x256=128x128@2x.png)

# Texts from the build settings, escaped for the file they go into.
function(kv_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
string(REPLACE "\\" "\\\\" KV_DESKTOP_COMMENT "${KV_DESCRIPTION}")
string(REGEX REPLACE " *<[^>]*> *$" "" _kv_developer "${KV_AUTHORS}")
kv_xml_text(KV_METAINFO_DEVELOPER "${_kv_developer}")
kv_xml_text(KV_METAINFO_HOMEPAGE "${KV_APP_ORIGIN}")

set(KV_INSTALL_FILES_DIR ${CMAKE_BINARY_DIR}/install-files)
configure_file(${KV_ROOT}/packaging/linux/desktop-entry.desktop.in ${KV_INSTALL_FILES_DIR}/${KV_DESKTOP_ENTRY} @ONLY)
configure_file(${KV_ROOT}/packaging/linux/metainfo.xml.in ${KV_INSTALL_FILES_DIR}/${KV_METAINFO_FILE} @ONLY)

install(TARGETS kestrelvane_desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KV_INSTALL_FILES_DIR}/${KV_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KV_INSTALL_FILES_DIR}/${KV_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(pair IN LISTS KV_HICOLOR_ICONS)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES ${KV_ROOT}/icons/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${KV_APP_IDENTIFIER}.png)
endforeach()

# Desktops find a scheme's handler through the desktop database of the
# entry's folder, and icons through the theme's cache: both are refreshed
# after an install into the prefix itself. An install into a staging folder
# (DESTDIR, as packaging does) leaves them to the target system; the .deb's
# maintainer scripts refresh them there.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(KV_UPDATE_DESKTOP_DATABASE update-desktop-database)
    find_program(KV_GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
    if(KV_UPDATE_DESKTOP_DATABASE)
      message(STATUS \"Refreshing the desktop database\")
      execute_process(COMMAND \${KV_UPDATE_DESKTOP_DATABASE} -q
                      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()
    if(KV_GTK_UPDATE_ICON_CACHE)
      message(STATUS \"Refreshing the icon cache\")
      execute_process(COMMAND \${KV_GTK_UPDATE_ICON_CACHE} -q -t -f
                      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor\")
    endif()
  endif()
")
