# What `cmake --install` puts where, and the packages CPack makes of it: a
# .deb and a .tar.gz on Linux, a .zip for Windows. Set SOURCE_DATE_EPOCH for
# packages that are the same, byte for byte, from every build of a commit.

include(GNUInstallDirs)
set(CPACK_PACKAGE_VENDOR "the cadre authors")
# Debian wants "Name <address>" here; the project has no address yet.
set(CPACK_PACKAGE_CONTACT "the cadre authors" CACHE STRING "The packages' maintainer, as Name <address>")

if(WIN32)
  # What a Windows user unpacks: the program and what to read beside it.
  install(TARGETS cadre RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

install(TARGETS cadre)
# Debian's tools drop these notes of the compiler and the linker.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/cadre\")")

# Documents the Debian way, gzip -9n so that no name or time is stored, where
# gzip is at hand; building the tool needs no more than CMake and a compiler.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/cadre)
set(overrides ${PROJECT_BINARY_DIR}/lintian-overrides)
configure_file(cmake/lintian-overrides ${overrides} COPYONLY)
if(CPACK_PACKAGE_CONTACT MATCHES "<")
  set(CADRE_CHANGELOG_AUTHOR "${CPACK_PACKAGE_CONTACT}")
else()
  # A changelog entry is signed "Name <address>", and without an address the
  # one fault shows twice: lintian's malformed-contact stays as the reminder.
  set(CADRE_CHANGELOG_AUTHOR "${CPACK_PACKAGE_CONTACT} <>")
  file(APPEND ${overrides} "# No address yet: malformed-contact reports it, for the Maintainer field.
cadre: bogus-mail-host-in-debian-changelog *
")
endif()
# Both documents name the version of the one project() line, and the date
# that SOURCE_DATE_EPOCH gives where it is set (today's otherwise).
string(TIMESTAMP CADRE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP CADRE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
configure_file(cadre.1.in ${PROJECT_BINARY_DIR}/cadre.1 @ONLY)
file(READ LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
string(REPLACE "Copyright (c) " "" holder "${CADRE_COPYRIGHT}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: cadre\n\n"
  "Files: *\nCopyright: ${holder}\nLicense: Expat\n${licence}\n")
find_program(GZIP gzip)
if(GZIP)
  set(man ${PROJECT_BINARY_DIR}/cadre.1.gz)
  set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  set(commands)
  foreach(document cadre.1 changelog)
    set(plain ${PROJECT_BINARY_DIR}/${document})
    # gzip replaces the file it packs: it packs a copy.
    list(APPEND commands
      COMMAND ${CMAKE_COMMAND} -E copy ${plain} ${plain}.copy
      COMMAND ${GZIP} -9nf ${plain}.copy
      COMMAND ${CMAKE_COMMAND} -E rename ${plain}.copy.gz ${plain}.gz)
  endforeach()
  add_custom_command(OUTPUT ${man} ${changelog} ${commands}
    DEPENDS ${PROJECT_BINARY_DIR}/cadre.1 ${PROJECT_BINARY_DIR}/changelog
    VERBATIM)
  add_custom_target(documents ALL DEPENDS ${man} ${changelog})
else()
  set(man ${PROJECT_BINARY_DIR}/cadre.1)
  set(changelog ${PROJECT_BINARY_DIR}/changelog)
endif()
install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog} ${PROJECT_BINARY_DIR}/copyright DESTINATION ${doc} COMPONENT debian)
install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME cadre COMPONENT debian)
install(FILES README.md LICENSE DESTINATION ${doc} COMPONENT archive)

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION "Started in a folder that holds cadre.bmp, an uncompressed BMP
image, cadre prints four numbers of its header, blackens every pixel
within three pixels of an edge, writes the result as cadre_out.bmp and
waits for Enter.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Each package takes its own documents: Debian's copyright and changelog, or
# the licence and the README.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-components.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(CPACK_GENERATOR STREQUAL \"DEB\")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified debian)
else()
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL Unspecified archive)
endif()
")
include(CPack)
