# Installation rules and the Debian package. scripts/package builds in Release and runs
# CPack, which writes outbridge_<version>_amd64.deb. The targets are named here, not
# installed where they are defined, so that this file is the one place to read what the
# package holds.
include(GNUInstallDirs)

set(OUTBRIDGE_APP_ID "org.outbridge.Outbridge")
set(OUTBRIDGE_PACKAGE_MAINTAINER "Outbridge developers <outbridge@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(_pkg "${CMAKE_SOURCE_DIR}/packaging")
set(_out "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${_out}")

install(TARGETS outbridge outbridge-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(PXLIB_FOUND AND OUTBRIDGE_BENCH_PXLIB)
    message(STATUS "outbridge-cli links pxlib for the bench's comparison; an installation or package "
                   "wants -DOUTBRIDGE_BENCH_PXLIB=OFF (scripts/package sets it)")
endif()

# Desktop entry, AppStream metainfo and the icon in the hicolor theme, all under the
# application's reverse-DNS id.
install(FILES "${_pkg}/${OUTBRIDGE_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file("${_pkg}/${OUTBRIDGE_APP_ID}.metainfo.xml" "${_out}/${OUTBRIDGE_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${_out}/${OUTBRIDGE_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(_icon "${CMAKE_SOURCE_DIR}/src/widgets/resources/outbridge-icon.svg")
install(FILES "${_icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${OUTBRIDGE_APP_ID}.svg)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
    set(_pngs)
    foreach(_size 48 256)
        set(_png "${_out}/icons/${_size}x${_size}/${OUTBRIDGE_APP_ID}.png")
        add_custom_command(OUTPUT "${_png}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${_out}/icons/${_size}x${_size}"
            COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} -o "${_png}" "${_icon}"
            DEPENDS "${_icon}"
            COMMENT "Rendering the ${_size} px icon"
            VERBATIM)
        list(APPEND _pngs "${_png}")
        install(FILES "${_png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
    endforeach()
    add_custom_target(outbridge-icons ALL DEPENDS ${_pngs})
else()
    message(STATUS "rsvg-convert (librsvg2-bin) not found: the installation gets the scalable icon only")
endif()

# Man pages, compressed as Debian keeps them.
find_program(GZIP_PROGRAM gzip)
set(_mans)
foreach(_page outbridge.1 outbridge-cli.1)
    set(_src "${CMAKE_SOURCE_DIR}/docs/man/${_page}")
    if(GZIP_PROGRAM)
        set(_gz "${_out}/man/${_page}.gz")
        add_custom_command(OUTPUT "${_gz}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${_out}/man"
            COMMAND ${GZIP_PROGRAM} -9 -n -c "${_src}" > "${_gz}"
            DEPENDS "${_src}"
            COMMENT "Compressing the man page ${_page}")
        list(APPEND _mans "${_gz}")
        install(FILES "${_gz}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        install(FILES "${_src}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()
if(_mans)
    add_custom_target(outbridge-man ALL DEPENDS ${_mans})
endif()

# The machine-readable copyright file where Debian looks for it.
install(FILES "${_pkg}/copyright" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/outbridge)

# The package's changelog, compressed where Debian keeps a native package's. Its newest entry
# must be this version: a release without an entry is stopped here rather than shipped.
file(STRINGS "${_pkg}/changelog" _changelogTop LIMIT_COUNT 1)
if(NOT _changelogTop MATCHES "^outbridge \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: its newest entry is not version ${PROJECT_VERSION}: ${_changelogTop}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_pkg}/changelog")
if(GZIP_PROGRAM)
    set(_changelogGz "${_out}/changelog.gz")
    add_custom_command(OUTPUT "${_changelogGz}"
        COMMAND ${GZIP_PROGRAM} -9 -n -c "${_pkg}/changelog" > "${_changelogGz}"
        DEPENDS "${_pkg}/changelog"
        COMMENT "Compressing the package changelog")
    add_custom_target(outbridge-changelog ALL DEPENDS "${_changelogGz}")
    install(FILES "${_changelogGz}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/outbridge)
else()
    install(FILES "${_pkg}/changelog" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/outbridge)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "outbridge")
set(CPACK_PACKAGE_VENDOR "${OUTBRIDGE_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quantra takeoff to Microvellum MicroManager transfer")
set(CPACK_PACKAGE_DESCRIPTION
    "Outbridge reads Quantra estimating projects (Paradox tables), shows one phase of the takeoff in grids and exports it as one XML file into the inbox of Microvellum's MicroManager. After a confirmed export it can write a work-order note back into the exported takeoff lines. The package holds the desktop program outbridge and the command-line tool outbridge-cli.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OUTBRIDGE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries come from the binaries (dpkg-shlibdeps). Qt loads its platform plugins at
# run time, so no library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Opening the help documents and the exported files goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
