# Desktop integration, the manual page, and the Debian package built with `cpack -G DEB`.
include(GNUInstallDirs)

# The day the project's version was released, for the metainfo and the Debian changelog.
set(LOOPWALL_RELEASE_DATE 2026-12-18)
set(LOOPWALL_RELEASE_TIME "Fri, 18 Dec 2026 00:00:00 +0000")

# The content types that file managers offer to open with loopwall ("Open with"), one list for the
# desktop entry and the metainfo: video, audio and GIF as the media device plays them, under the
# names shared-mime-info gives them and the aliases other programs write, and M3U playlists.
set(LOOPWALL_MIME_TYPES
  video/mp4 video/x-m4v video/mpeg video/quicktime video/webm video/x-matroska video/x-msvideo
  video/vnd.avi video/avi video/ogg video/x-ogm+ogg video/x-theora+ogg video/x-flv video/3gpp
  video/3gpp2 video/mp2t video/x-ms-wmv video/x-ms-asf video/dv video/x-mjpeg video/x-flic
  video/vnd.rn-realvideo
  audio/mpeg audio/mp4 audio/x-m4a audio/aac audio/ac3 audio/flac audio/x-flac audio/ogg
  audio/x-vorbis+ogg audio/x-opus+ogg audio/opus audio/webm audio/x-matroska audio/x-wav audio/wav
  audio/x-aiff audio/x-ms-wma audio/x-ape audio/x-wavpack audio/x-musepack audio/amr
  audio/x-speex+ogg
  image/gif
  audio/x-mpegurl audio/mpegurl)
string(JOIN ";" LOOPWALL_DESKTOP_MIME_TYPES ${LOOPWALL_MIME_TYPES})
string(APPEND LOOPWALL_DESKTOP_MIME_TYPES ";")
list(TRANSFORM LOOPWALL_MIME_TYPES PREPEND "    <mediatype>" OUTPUT_VARIABLE media_lines)
list(TRANSFORM media_lines APPEND "</mediatype>")
string(JOIN "\n" LOOPWALL_METAINFO_MEDIA_TYPES ${media_lines})

set(loopwall_data ${PROJECT_SOURCE_DIR}/data)
# KWin lets a program bind its window management only where a desktop entry lists the interface and
# names the program by its absolute path: the entry's Exec is written at install time, for the prefix
# installed to (a package's /usr). The build tree's entry names the program built.
set(LOOPWALL_EXEC "@LOOPWALL_EXEC@")
configure_file(${loopwall_data}/${LOOPWALL_APP_ID}.desktop.in
               ${PROJECT_BINARY_DIR}/data/${LOOPWALL_APP_ID}.desktop.in @ONLY)
set(LOOPWALL_EXEC "$<TARGET_FILE:loopwall>")
configure_file(${loopwall_data}/${LOOPWALL_APP_ID}.desktop.in
               ${PROJECT_BINARY_DIR}/data/${LOOPWALL_APP_ID}.desktop.built @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/data/${LOOPWALL_APP_ID}.desktop
     INPUT ${PROJECT_BINARY_DIR}/data/${LOOPWALL_APP_ID}.desktop.built)
configure_file(${loopwall_data}/${LOOPWALL_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/data/${LOOPWALL_APP_ID}.metainfo.xml @ONLY)

install(CODE "
  set(LOOPWALL_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/loopwall\")
  configure_file(\"${PROJECT_BINARY_DIR}/data/${LOOPWALL_APP_ID}.desktop.in\"
                 \"${PROJECT_BINARY_DIR}/data/installed/${LOOPWALL_APP_ID}.desktop\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/data/installed/${LOOPWALL_APP_ID}.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")")
install(FILES ${PROJECT_BINARY_DIR}/data/${LOOPWALL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${loopwall_data}/icons/32x32/${LOOPWALL_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${loopwall_data}/icons/scalable/${LOOPWALL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${loopwall_data}/loopwall.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Symbols bound at start, so that the relocation table can be made read-only (Debian's hardening).
target_link_options(loopwall PRIVATE LINKER:-z,relro LINKER:-z,now)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME loopwall)
set(CPACK_PACKAGE_VENDOR "loopwall developers")
set(CPACK_PACKAGE_CONTACT "loopwall developers <dev@loopwall.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "endless-loop media player, also as wallpaper video")
# Lines as they appear in the package's long description (under 80 columns each).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "loopwall plays a list of media files, chiefly video, one after another in an"
  "endless loop: inside its own window, or as wallpaper video, where the picture"
  "shows on the X11 desktop in place of the wallpaper, beneath every other window."
  ""
  "In wallpaper-video mode it saves the wallpaper and desktop colour and puts"
  "both back when the mode ends or the program closes (also on SIGTERM, SIGINT"
  "or SIGHUP). Its user interface is in Japanese.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its X11 platform plugin at run time, the media device loads libmpv at its first file,
# the X extensions' libraries are loaded at their first call, and the UI font maps to IPA's
# gothic: none of them shows in the linked libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmpv2, qt6-qpa-plugins, fonts-ipafont-gothic, libxcomposite1, libxdamage1, libxext6, libxrandr2")
# Qt's own texts (the file dialog's) in the user's language; without them they stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

# Debian's documentation files and compressed manual pages go into the package's staging tree only.
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
configure_file(${loopwall_data}/debian/changelog.in ${PROJECT_BINARY_DIR}/data/changelog.Debian @ONLY)
set(CPACK_LOOPWALL_CHANGELOG ${PROJECT_BINARY_DIR}/data/changelog.Debian)
set(CPACK_LOOPWALL_COPYRIGHT ${loopwall_data}/debian/copyright)
set(CPACK_LOOPWALL_OVERRIDES ${loopwall_data}/debian/lintian-overrides)
set(CPACK_PRE_BUILD_SCRIPTS ${loopwall_data}/debian/Stage.cmake)

include(CPack)

if(LOOPWALL_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
