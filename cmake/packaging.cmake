# Install rules for the manual pages, the documentation, the sample programs,
# the bash completion and the Debian package.
#
# The program finds its documentation pages at run time, beside its own
# binary as installed (console/doc_pages.cpp), so an install under another
# prefix than the configured one (cmake --install --prefix DIR) still shows
# addresses that exist.

# Manual pages and the Debian changelog, compressed as Debian wants them:
# gzip -9n stores neither the file name nor a time stamp, so the bytes
# depend on the text alone.
find_program(IRGA5_GZIP gzip REQUIRED)
mark_as_advanced(IRGA5_GZIP)
set(_irga5_gz_dir "${CMAKE_CURRENT_BINARY_DIR}/gz")
set(_irga5_gz_files)
foreach(_pair "docs/irga5dis.1;man/irga5dis.1.gz" "docs/irga5dis.ru.1;man-ru/irga5dis.1.gz"
        "docs/irga5asm.1;man/irga5asm.1.gz" "docs/irga5asm.ru.1;man-ru/irga5asm.1.gz"
        "packaging/changelog.Debian;changelog.Debian.gz")
  list(GET _pair 0 _src)
  list(GET _pair 1 _out)
  set(_out "${_irga5_gz_dir}/${_out}")
  get_filename_component(_out_dir "${_out}" DIRECTORY)
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_out_dir}"
    COMMAND sh -c "\"$0\" -9nc <\"$1\" >\"$2\"" "${IRGA5_GZIP}" "${PROJECT_SOURCE_DIR}/${_src}" "${_out}"
    DEPENDS "${PROJECT_SOURCE_DIR}/${_src}"
    COMMENT "Compressing ${_src}"
    VERBATIM)
  list(APPEND _irga5_gz_files "${_out}")
endforeach()
add_custom_target(irga5_compressed ALL DEPENDS ${_irga5_gz_files})

install(FILES "${_irga5_gz_dir}/man/irga5dis.1.gz" "${_irga5_gz_dir}/man/irga5asm.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${_irga5_gz_dir}/man-ru/irga5dis.1.gz" "${_irga5_gz_dir}/man-ru/irga5asm.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES docs/simulator.md docs/formats.md docs/disassembler.md docs/instructions.md docs/assembler.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/copyright "${_irga5_gz_dir}/changelog.Debian.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME irga5dis)
install(FILES examples/prog.txt examples/demo.txt examples/reading.txt examples/loop.asm
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Completion of the options and file names in bash, where the bash-completion
# package looks for it on demand, a file for each command, named after it.
install(FILES packaging/bash-completion/irga5dis DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# One file completes both programs; it is found under the name of either.
install(FILES packaging/bash-completion/irga5dis DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME irga5asm)

# A stripped install (cmake --install --strip, and every package, see
# CPACK_STRIP_FILES) also drops the compiler's .comment and .note sections,
# which a program does not need at run time.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_irga5_program irga5dis irga5asm)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${_irga5_program}\"
                      RESULT_VARIABLE _irga5_strip)
      if(NOT _irga5_strip EQUAL 0)
        message(FATAL_ERROR \"strip of \${_irga5_program} failed\")
      endif()
    endforeach()
  endif()")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "irga5dis")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The irga5dis developers")
set(IRGA5_MAINTAINER "The irga5dis developers <irga5dis@users.noreply.invalid>")
set(CPACK_PACKAGE_CONTACT "${IRGA5_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console disassembler and assembler for the Irga-5 desktop computer")
set(CPACK_PACKAGE_DESCRIPTION
    "irga5dis reads a program for the Irga-5 (Ирга-5) in the text format of the\nOrtiks (Ортикс) simulator, one code group of four decimal digits per line,\nand writes an assembler listing: addresses, the machine's characters, the\nraw codes, mnemonics and checksums. irga5asm, built from the same tables,\nassembles a source back into that format; irga5dis --asm writes such a\nsource. The dialogue and the documentation are in Russian.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_SET_DESTDIR OFF)

set(CPACK_DEBIAN_PACKAGE_NAME "irga5dis")
# The Debian revision of this packaging; its changelog is
# packaging/changelog.Debian, whose first entry must name the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${IRGA5_MAINTAINER}")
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
  # ICU's runtime and libedit2 among them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, ${_irga5_icu_package}, libedit2")
endif()

set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build/" "/fuzz/corpus-" "/bench/out/")

include(CPack)
