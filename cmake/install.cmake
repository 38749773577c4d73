# The install tree and the Debian package.
#
#   bin/intro, bin/ombrine                      the programs
#   lib/ombrine/libombrine.so, libextra.so     the program's own library folder (never on a search path)
#   share/ombrine/                              the archive, the music, the text pages, the windows' art
#   share/applications/, share/metainfo/, share/icons/hicolor/NxN/apps/,
#   share/man/man1/ombrine.1.gz, share/man/man6/intro.6ombrine.gz,
#   share/bash-completion/completions/ombrine, share/doc/ombrine/
#
# `cmake --install build --prefix P` or `make install PREFIX=P [DESTDIR=D]`; `make package` (cpack)
# builds ombrine_VERSION_amd64.deb. The programs find their libraries and data from their own folder
# (bin/../lib/ombrine, bin/../share/ombrine), so any prefix and an unpacked package work; the data
# folder of the configured prefix is the last place the data is looked for.
include(GNUInstallDirs)
# Installing (and cpack) takes what is built and builds nothing itself: `make install` and
# `make package` build the installed targets first, and the tests need no second build of all.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(OMBRINE_INSTALL_LIBDIR "lib/ombrine" CACHE STRING "The program's own library folder, under the prefix")
set(OMBRINE_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/ombrine")
# The day the version in project() was released: in the manual pages and the AppStream metadata.
set(OMBRINE_RELEASE_DATE "2026-12-20")

foreach(dir BINDIR DATADIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix (the programs find their "
                            "files from their own folder)")
    endif()
endforeach()
set(OMBRINE_FULL_DATADIR "${CMAKE_INSTALL_PREFIX}/${OMBRINE_INSTALL_DATADIR}")
set(OMBRINE_FULL_LIBDIR "${CMAKE_INSTALL_PREFIX}/${OMBRINE_INSTALL_LIBDIR}")
file(RELATIVE_PATH OMBRINE_DATA_RELDIR "/${CMAKE_INSTALL_BINDIR}" "/${OMBRINE_INSTALL_DATADIR}")
file(RELATIVE_PATH OMBRINE_LIB_RELDIR "/${CMAKE_INSTALL_BINDIR}" "/${OMBRINE_INSTALL_LIBDIR}")
target_compile_definitions(ombrine_platform PRIVATE
    OMBRINE_DATA_DIR="${OMBRINE_FULL_DATADIR}"
    OMBRINE_DATA_RELDIR="${OMBRINE_DATA_RELDIR}"
    OMBRINE_LIB_RELDIR="${OMBRINE_LIB_RELDIR}")

# The changelog's newest entry is this version: one version number for the whole project.
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/changelog OMBRINE_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT OMBRINE_CHANGELOG_TOP MATCHES "^ombrine \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "dist/changelog has no entry for version ${PROJECT_VERSION} at its top")
endif()

# ---- files made for the install -----------------------------------------------------------------

set(OMBRINE_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(OMBRINE_DESKTOP_ID example.zelvaron.ombrine)
configure_file(${PROJECT_SOURCE_DIR}/dist/${OMBRINE_DESKTOP_ID}.metainfo.xml.in
    ${OMBRINE_DIST_OUT}/${OMBRINE_DESKTOP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/intro.6.in ${OMBRINE_DIST_OUT}/intro.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/ombrine.1.in ${OMBRINE_DIST_OUT}/ombrine.1 @ONLY)

# Manual pages and the changelog compressed as Debian wants them, without names or dates inside
# (gzip -n), so the same sources give the same bytes.
find_program(OMBRINE_GZIP gzip REQUIRED)
set(OMBRINE_GZIPPED)
foreach(pair "intro.6;${OMBRINE_DIST_OUT}/intro.6" "ombrine.1;${OMBRINE_DIST_OUT}/ombrine.1"
             "changelog;${PROJECT_SOURCE_DIR}/dist/changelog")
    list(GET pair 0 name)
    list(GET pair 1 source)
    add_custom_command(OUTPUT ${OMBRINE_DIST_OUT}/${name}.gz
        COMMAND ${OMBRINE_GZIP} -9 -n -c ${source} > ${OMBRINE_DIST_OUT}/${name}.gz
        DEPENDS ${source}
        COMMENT "Compressing ${name}" VERBATIM)
    list(APPEND OMBRINE_GZIPPED ${OMBRINE_DIST_OUT}/${name}.gz)
endforeach()

# The desktop icons: the production's icon (the setup window's orb) drawn at each size.
set(OMBRINE_ICON_SIZES 32 48 128 256)
set(OMBRINE_ICONS)
foreach(size ${OMBRINE_ICON_SIZES})
    list(APPEND OMBRINE_ICONS ${OMBRINE_DIST_OUT}/ombrine_${size}.png)
endforeach()
add_custom_command(OUTPUT ${OMBRINE_ICONS}
    COMMAND gen_setupart --icons ${OMBRINE_DIST_OUT}
    DEPENDS gen_setupart
    COMMENT "Drawing the desktop icons" VERBATIM)
add_custom_target(dist_files ALL DEPENDS ${OMBRINE_GZIPPED} ${OMBRINE_ICONS})

# ---- install rules ------------------------------------------------------------------------------

install(TARGETS intro ombrine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ombrine_setup ombrine_extra LIBRARY DESTINATION ${OMBRINE_INSTALL_LIBDIR})
install(FILES
    ${OMBRINE_RUN_DIR}/dovra3.zdf ${OMBRINE_RUN_DIR}/dovra3.it
    ${OMBRINE_RUN_DIR}/english.txt ${OMBRINE_RUN_DIR}/castellano.txt ${OMBRINE_RUN_DIR}/catala.txt
    ${OMBRINE_RUN_DIR}/setup_emblem.bmp ${OMBRINE_RUN_DIR}/setup_title.bmp
    ${OMBRINE_RUN_DIR}/setup_arrow.bmp ${OMBRINE_RUN_DIR}/setup_icon.bmp
    DESTINATION ${OMBRINE_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/${OMBRINE_DESKTOP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${OMBRINE_DIST_OUT}/${OMBRINE_DESKTOP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${OMBRINE_ICON_SIZES})
    install(FILES ${OMBRINE_DIST_OUT}/ombrine_${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ombrine.png)
endforeach()
# intro(6) with the section extension "ombrine": Debian's manpages package owns intro.6 (and intro in
# every other section), so a plain intro.6 would stop the package from installing.
install(FILES ${OMBRINE_DIST_OUT}/intro.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 RENAME intro.6ombrine.gz)
install(FILES ${OMBRINE_DIST_OUT}/ombrine.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/ombrine.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ombrine)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${OMBRINE_DIST_OUT}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ombrine)

# ---- the Debian package -------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zelvaron)
set(CPACK_PACKAGE_CONTACT "Zelvaron <ombrine@zelvaron.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time software-rendered demo with a disco that hears")
# The long description: CPack indents each line and writes an empty line as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Dovra-3 is an intro made with the Ombrine demo system: a logo revealed out
of white, then a 3D disco in which stick-figure dancers, a video wall, light
panels and camera cuts follow the sound the program hears, text pages in three
languages, and a water scene over which the credits rise. Every pixel comes
from the engine's own software rasteriser; the show can record itself as video.

The package also holds the ombrine tool, which gives the engine's archive
reader, picture loaders, scene renderer and sound analyser on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.zelvaron.example/")
# Dependencies from the shared libraries the programs and the two libraries link (dpkg-shlibdeps),
# and the ones they load by name when first needed, which dpkg-shlibdeps cannot see (the versions are
# what their symbols files give for the calls made).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-ttf-2.0-0 (>= 2.0.15), libfontconfig1 (>= 2.12.6), libsndfile1 (>= 1.0.20), libsoxr0 (>= 0.1.0), libpng16-16 (>= 1.6.2-1)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
