# What a user gets, and the Debian package built from it with CPack (scripts/package).
# Installed: bin/lumavesper, the host in libexec/lumavesper, the app's folder lib/lumavesper (the
# extension's bundle with its resources, whatever the build put there), the desktop files of
# data/ and the package's documents. The tools stay out.

# Both link only system libraries: no run path of their own.
if(TARGET lumavesper)
  set_target_properties(lumavesper PROPERTIES INSTALL_RPATH "")
  install(TARGETS lumavesper RUNTIME DESTINATION bin)
endif()
set_target_properties(lumavesper-extension PROPERTIES INSTALL_RPATH "")
install(TARGETS lumavesper-extension RUNTIME DESTINATION ${LUMAVESPER_HOST_DIR})
# Installed as a whole, so that whatever the build puts into the bundle ships with it.
# The on-demand modules' libraries are installed as targets (stripped, not executable).
install(DIRECTORY ${LUMAVESPER_APP_DIR}/ DESTINATION lib/lumavesper USE_SOURCE_PERMISSIONS OPTIONAL
  REGEX "/qml/.*\\.so$" EXCLUDE)

# System-wide manifests naming the installed host (cmake/SystemManifests.cmake). The Chromium
# family's folders, under the system configuration folder; they are conffiles in the package.
set(LUMAVESPER_CHROMIUM_SYSTEM_DIRS
  chromium/native-messaging-hosts opt/chrome/native-messaging-hosts brave/native-messaging-hosts
  opt/brave/native-messaging-hosts opt/vivaldi/native-messaging-hosts opt/edge/native-messaging-hosts)
install(CODE "
  set(LV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(LV_HOST_NAME com.lumavesper.app.extension)
  set(LV_HOST_DIR \"${LUMAVESPER_HOST_DIR}\")
  set(LV_EXTENSION_IDS \"${LUMAVESPER_EXTENSION_IDS}\")
  set(LV_EXTENSION_ORIGINS \"${LUMAVESPER_EXTENSION_ORIGINS}\")
  set(LV_CHROMIUM_SYSTEM_DIRS \"${LUMAVESPER_CHROMIUM_SYSTEM_DIRS}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/SystemManifests.cmake\")")
set(lv_conffiles ${CMAKE_BINARY_DIR}/debian/conffiles)
list(TRANSFORM LUMAVESPER_CHROMIUM_SYSTEM_DIRS PREPEND /etc/ OUTPUT_VARIABLE lv_conffile_dirs)
list(TRANSFORM lv_conffile_dirs APPEND /com.lumavesper.app.extension.json)
list(JOIN lv_conffile_dirs "\n" lv_conffile_text)
file(WRITE ${lv_conffiles} "${lv_conffile_text}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${lv_conffiles})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION share/lintian/overrides RENAME lumavesper)

# Debian wants the changelog compressed without a time stamp.
set(lv_changelog ${CMAKE_BINARY_DIR}/share/doc/lumavesper/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${lv_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/doc/lumavesper
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${lv_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  VERBATIM)
add_custom_target(lv_changelog ALL DEPENDS ${lv_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${lv_changelog}
  DESTINATION share/doc/lumavesper)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumavesper)
set(CPACK_PACKAGE_VENDOR Lumavesper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumavesper <team@lumavesper.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated skins behind the candles of TradingView charts")
set(CPACK_PACKAGE_DESCRIPTION
  "Lumavesper puts animated skins (looping video backgrounds) behind the candles
of TradingView charts in the browser. This package holds the companion app,
which turns the browser extension on, signs in with an e-mailed code, shows
the built-in skins and the community Workshop and sends a skin to the chart,
and the extension's native-messaging host that the browser starts.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://lumavesper.com")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Shared libraries are found by dpkg-shlibdeps; what Qt loads at run time it cannot see: the QML
# modules the screens import (checked by tests/package), the web engine's helper process.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(LUMAVESPER_RUNTIME_PACKAGES
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window
  qml6-module-qt5compat-graphicaleffects qml6-module-qtmultimedia qml6-module-qtwebengine
  qml6-module-qtwebchannel
  libqt6webenginecore6-bin)
list(JOIN LUMAVESPER_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# A Secret Service for the shared record, decoders for the video loops, the UI font and the
# default URL handler.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring | keepassxc, gstreamer1.0-plugins-good, gstreamer1.0-libav, fonts-inter, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firefox-esr | chromium")
include(CPack)
