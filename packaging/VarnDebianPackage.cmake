# The Debian package (`cpack` in the build folder, or scripts/package.sh):
# varn_VERSION_ARCH.deb from the install rules, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A placeholder project address of our own (also the metainfo's), until the project has one.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/varn/varn)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VARN developers <varn@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multipart download manager")
set(CPACK_PACKAGE_DESCRIPTION
    "VARN downloads a file as several byte ranges at once and assembles it in the documents\n\
folder. Downloads can be paused, saved and resumed, also after a crash, and URLs can be\n\
queued. The package holds the touch app (varn) and its command-line front end (varn-cli).")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries both programs and the keyring module link come from dpkg-shlibdeps. What Qt loads at run time
# it cannot see: the QML modules the screens import, the SVG image plugin that draws the icons
# and the platform plugins (xcb; only recommended by libqt6gui6, so not always there).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, \
qml6-module-qtquick-window, qml6-module-qtqml-workerscript, libqt6svg6, qt6-qpa-plugins")
# Native Wayland (phones, most desktops); without it Qt runs through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
