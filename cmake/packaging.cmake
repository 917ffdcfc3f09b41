# Install rules for the documentation and the Debian package.
#
# The instructions screen points at the documentation pages with file://
# addresses made from CMAKE_INSTALL_FULL_DOCDIR at configure time, so the
# pages must be installed exactly there, and a package must install them
# under the same prefix the binary was configured with.

install(FILES docs/irga5dis.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/simulator.md docs/formats.md docs/disassembler.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "irga5dis")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "irga5dis developers")
set(CPACK_PACKAGE_CONTACT "irga5dis developers <irga5dis@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console disassembler for programs of the Ирга-5 desktop computer")
set(CPACK_PACKAGE_DESCRIPTION
    "irga5dis reads a program for the Ирга-5 in the text format of the Ортикса\nsimulator (one code group of four decimal digits per line) and writes an\nassembler listing: addresses, the machine's characters, the raw codes,\nmnemonics and checksums. The dialogue and the documentation are in Russian.")
set(CPACK_STRIP_FILES ON)
# The package installs where the compiled-in documentation addresses point.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_SET_DESTDIR OFF)

set(CPACK_DEBIAN_PACKAGE_NAME "irga5dis")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "irga5dis developers <irga5dis@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sox")
# The ICU runtime the binary links against (libicu72 on Debian 12).
string(REGEX MATCH "^[0-9]+" _irga5_icu_major "${ICU_VERSION}")
set(_irga5_icu_package "libicu${_irga5_icu_major}")
# CPack needs both dpkg-shlibdeps (dpkg-dev) and file(1) to compute them.
find_program(IRGA5_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(IRGA5_FILE file)
mark_as_advanced(IRGA5_DPKG_SHLIBDEPS IRGA5_FILE)
if(IRGA5_DPKG_SHLIBDEPS AND IRGA5_FILE)
  # dpkg-shlibdeps names every shared library with its minimum version,
  # ICU's runtime among them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, ${_irga5_icu_package}")
endif()

# Checked when cpack runs: a Debian package must live under /usr.
set(IRGA5_CPACK_CONFIG "${CMAKE_CURRENT_BINARY_DIR}/irga5-cpack-config.cmake")
file(WRITE "${IRGA5_CPACK_CONFIG}" "\
if(CPACK_GENERATOR STREQUAL \"DEB\" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL \"/usr\")
  message(FATAL_ERROR \"irga5dis: this build dir is configured with CMAKE_INSTALL_PREFIX=\${CPACK_PACKAGING_INSTALL_PREFIX}; \"
    \"a .deb must be built with -DCMAKE_INSTALL_PREFIX=/usr so that the documentation addresses the \"
    \"program prints match the installed files. Run 'make package'.\")
endif()
")
set(CPACK_PROJECT_CONFIG_FILE "${IRGA5_CPACK_CONFIG}")

set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build/" "/fuzz/corpus-" "/bench/out/")

include(CPack)
