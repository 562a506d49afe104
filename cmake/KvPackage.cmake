# The Debian package of the install, made by `cpack -G DEB` in a built tree
# (scripts/package.sh makes and checks it). The libraries it depends on are
# found by dpkg-shlibdeps; its maintainer scripts refresh the desktop
# database and the icon cache when it is installed and removed.
set(KV_DEB_PREFIX /usr)
set(KV_DEB_APPLICATIONS_DIR ${KV_DEB_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications)
set(KV_DEB_HICOLOR_DIR ${KV_DEB_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor)
set(KV_DEB_CONTROL_DIR ${CMAKE_BINARY_DIR}/deb-control)
configure_file(${KV_ROOT}/packaging/linux/deb/postinst.in ${KV_DEB_CONTROL_DIR}/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${KV_ROOT}/packaging/linux/deb/postrm.in ${KV_DEB_CONTROL_DIR}/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KV_PROGRAM_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KV_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shell for the hosted ${KV_PRODUCT_NAME} application")
set(CPACK_PACKAGE_DESCRIPTION
  "${KV_DESCRIPTION}\nIt shows the application in a window of its own and opens\n${KV_DEEP_LINK_SCHEME}:// links in it.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${KV_DEB_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV_APP_ORIGIN}")
# Libraries as dpkg-shlibdeps finds them, and the trust store against which
# WebKit and the update and trace clients check the servers' certificates.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KV_DEB_CONTROL_DIR}/postinst ${KV_DEB_CONTROL_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
