# Installation of the command-line tool and the Debian package of the whole program
# (`cpack -G DEB` in the build directory). The desktop program installs itself in app/.
include(GNUInstallDirs)
install(TARGETS pelorand-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The licence, GPL-3.0-or-later, in the form Debian reads it.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelorand)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelorand)
set(CPACK_PACKAGE_VENDOR "The Pelorand developers")
set(CPACK_PACKAGE_CONTACT "The Pelorand developers <pelorand@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "POCSAG pager decoder for 512 bit/s paging")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelorand decodes POCSAG radio paging at 512 bit/s from the discriminator output of a receiver, recorded by the sound card or read from a WAV file. The desktop program shows each page with its RIC and time; pelorand-cli does the same in a terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE GPL-3.0-or-later)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies (Qt 6, PortAudio) are read off the installed executables.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its display plugins, and the file readers libsndfile, at run time, so no library
# dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsndfile1")
# Debian has no licence field of its own; the copyright file above carries it.
set(CPACK_STRIP_FILES ON)
include(CPack)
