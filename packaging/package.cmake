# Debian package of the program and its systemd unit, built with CPack
# (make deb). Dependencies on shared libraries come from dpkg-shlibdeps.

set(DASHBOARD_MAINTAINER "Dashboard developers <dashboard@example.org>"
  CACHE STRING "Maintainer named in the Debian package")
# The Debian release built on goes into the version (1~deb12, 1~deb13), so
# that the packages for each release can sit side by side and apt prefers
# the newer release's after an upgrade.
file(STRINGS /etc/os-release _os_version REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+).*" "\\1" _os_version "${_os_version}")
if(_os_version MATCHES "^[0-9]+$")
  set(DASHBOARD_DEB_RELEASE "1~deb${_os_version}")
else()
  # testing and unstable have no number
  set(DASHBOARD_DEB_RELEASE 1)
endif()
set(DASHBOARD_DEB_VERSION "${PROJECT_VERSION}-${DASHBOARD_DEB_RELEASE}")

set(_pkg ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# Built on Qt 6 it is a package of its own, dashboard-qt6, with the same
# files: installing one takes the other's place, and its unit's enablement.
if(DASHBOARD_QT_MAJOR STREQUAL "6")
  set(DASHBOARD_PACKAGE dashboard-qt6)
  set(_other_package dashboard)
else()
  set(DASHBOARD_PACKAGE dashboard)
  set(_other_package dashboard-qt6)
endif()

# Debian wants these compressed, and without a time stamp in the header.
function(dashboard_gzip in out)
  execute_process(COMMAND gzip -9nc INPUT_FILE ${in} OUTPUT_FILE ${out}
    RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "gzip of ${in} failed")
  endif()
endfunction()
configure_file(${_pkg}/dashboard.1 ${_out}/dashboard.1 @ONLY)
configure_file(${_pkg}/changelog ${_out}/changelog.Debian @ONLY)
dashboard_gzip(${_out}/dashboard.1 ${_out}/dashboard.1.gz)
dashboard_gzip(${_out}/changelog.Debian ${_out}/changelog.Debian.gz)

install(FILES ${_pkg}/dashboard.service DESTINATION lib/systemd/system)
install(FILES ${_pkg}/dashboard.sysusers DESTINATION lib/sysusers.d RENAME dashboard.conf)
install(FILES ${_pkg}/60-dashboard-gpio.rules DESTINATION lib/udev/rules.d)
install(FILES ${_pkg}/dashboard-modules.conf DESTINATION lib/modules-load.d RENAME dashboard.conf)
install(FILES ${_out}/dashboard.1.gz DESTINATION share/man/man1)
# The desktop's menu entry and its icon.
install(FILES ${_pkg}/dashboard.desktop DESTINATION share/applications)
install(FILES ${_pkg}/dashboard.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${_pkg}/copyright ${_out}/changelog.Debian.gz DESTINATION share/doc/${DASHBOARD_PACKAGE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DASHBOARD_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DASHBOARD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "instrument dashboard for a wide board-mounted screen")
set(CPACK_PACKAGE_DESCRIPTION "A single frameless 1280x400 window with three dials and a five-digit
seven-segment readout fed by two simulated speed sensors, Start and Close
buttons, and a status lamp blinking on pin 40 of the GPIO header. Made for
Raspberry Pi class boards that boot straight into it.

The package ships a systemd unit, installed but not enabled, that starts
the dashboard on the first console through Qt's eglfs back end as the
unprivileged system user dashboard. On a desktop it is in the menu, and
'dashboard --autostart' starts it on top at every login of the user.")
if(DASHBOARD_QT_MAJOR STREQUAL "6")
  string(APPEND CPACK_PACKAGE_DESCRIPTION "

This is the dashboard built on Qt 6. The package dashboard, built on
Qt 5, is the same program and the one to prefer while the system has
Qt 5.")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DASHBOARD_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst runs systemd-sysusers and Debian's systemd helpers. The buttons
# are labelled in Chinese: without a font that has the glyphs they are two
# identical rows of boxes. In a Wayland session (Raspberry Pi OS's labwc)
# Qt's Wayland back end makes it a Wayland client: as an X client through
# XWayland, windows opened later take the taps meant for it.
# Written out whole: the boot test's roots read this line.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "systemd | systemd-sysusers, init-system-helpers (>= 1.54~), fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei, qtwayland5")
# The Wayland back end is the one of the Qt the program was built on. Qt 5
# ships eglfs in libqt5gui5, which the program links; Qt 6 in libqt6opengl6,
# which it does not.
if(DASHBOARD_QT_MAJOR STREQUAL "6")
  string(REPLACE "qtwayland5" "qt6-wayland, libqt6opengl6" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${_other_package})
set(CPACK_DEBIAN_PACKAGE_REPLACES ${_other_package})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg}/postinst ${_pkg}/prerm ${_pkg}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
include(CPack)
