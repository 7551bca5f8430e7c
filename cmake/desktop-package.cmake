# Installing the program as a desktop program: the menu entry, its icon, the manual page and
# the AppStream metadata beside the binary, in the freedesktop.org places; and a Debian
# package of all that, made by `cpack -G DEB`.
include(GNUInstallDirs)

set(NOISELIFE_PACKAGE_MAINTAINER "noiselife maintainers <maintainers@users.noreply.c-seed-0e8470e1.example>"
    CACHE STRING "Name and address in the package's Maintainer field and changelog")
# The program has no public home yet; whoever publishes it sets these to their own.
set(NOISELIFE_APPSTREAM_ID "org.example.noiselife" CACHE STRING "The AppStream component ID, in reverse-DNS form")
set(NOISELIFE_SCREENSHOT_URL "https://noiselife.example.org/screenshot.png"
    CACHE STRING "Where software centres fetch the screenshot (docs/screenshot.png) from")

set(data ${PROJECT_SOURCE_DIR}/data)
set(generated ${PROJECT_BINARY_DIR}/data)
configure_file(${data}/noiselife.6 ${generated}/noiselife.6 @ONLY)
configure_file(${data}/noiselife.metainfo.xml ${generated}/${NOISELIFE_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${data}/changelog.in ${generated}/changelog @ONLY)

# Debian wants manual pages and changelogs compressed, without a time stamp in the archive.
set(compressed)
foreach(file noiselife.6 changelog)
  add_custom_command(OUTPUT ${generated}/${file}.gz
                     COMMAND gzip -9 -n -c ${generated}/${file} > ${generated}/${file}.gz
                     DEPENDS ${generated}/${file})
  list(APPEND compressed ${generated}/${file}.gz)
endforeach()
add_custom_target(desktop_data ALL DEPENDS ${compressed})

install(TARGETS noiselife RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${data}/noiselife.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data}/icons/noiselife.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${data}/icons/noiselife-64.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME noiselife.png)
install(FILES ${generated}/noiselife.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${generated}/${NOISELIFE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${data}/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A display mode of xscreensaver, which looks for them in its own folder: the program itself,
# by a relative link, and the settings file that gives the settings dialog its description.
file(CREATE_LINK ../../bin/noiselife ${generated}/xscreensaver-noiselife SYMBOLIC)
install(FILES ${generated}/xscreensaver-noiselife DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver RENAME noiselife)
install(FILES ${NOISELIFE_XSCREENSAVER_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

set(CPACK_GENERATOR DEB)
# The extended description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A window of 320 by 240 pixels, one cell per pixel, runs Conway's Game of Life
at 60 frames per second. Every frame flips a small random share of the cells,
computes the next generation and draws the live cells white on black. The grid
starts empty, so everything in it has grown out of the noise. Holding Space
prints the frame count and the share of live cells on every frame. It is also
a display mode of xscreensaver.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NOISELIFE_PACKAGE_MAINTAINER}")
# Not "games": Debian keeps those in /usr/games, and this program lives in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries, as the binary links them: SDL2 and X11, nothing of the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
