# What `cmake --install` puts where, and the packages CPack makes of it: a
# .deb, an .rpm and a .tar.gz on Linux, a .zip for Windows. Set
# SOURCE_DATE_EPOCH for packages that are the same, byte for byte, from every
# build of a commit; packaging/release.sh makes them all.

include(GNUInstallDirs)
set(CPACK_PACKAGE_VENDOR "the cadre authors")
# Debian wants "Name <address>" here; the project has no address yet.
set(CPACK_PACKAGE_CONTACT "the cadre authors" CACHE STRING "The packages' maintainer, as Name <address>")

# rpm's %changelog, from the Debian changelog that the project keeps: each
# entry's heading "cadre (VERSION) ...", items "  * text" continued on lines
# indented by four, and the trailer " -- NAME <ADDRESS>  RFC 2822 DATE".
function(cadre_rpm_changelog debian rpm)
  file(STRINGS ${debian} lines)
  set(out "")
  set(items "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^cadre \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.*) <[^>]*>  (...), (..) (...) (....) ")
      string(APPEND out "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} "
        "${CMAKE_MATCH_1} - ${version}-1\n${items}\n")
      set(items "")
    endif()
  endforeach()
  file(WRITE ${rpm} "${out}")
endfunction()

# Both documents name the version of the one project() line, and the date
# that SOURCE_DATE_EPOCH gives where it is set (today's otherwise).
string(TIMESTAMP CADRE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP CADRE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cadre.1.in ${PROJECT_BINARY_DIR}/cadre.1 @ONLY)

# The packages' README speaks of what a package holds, not of the source.
set(CADRE_README ${PROJECT_BINARY_DIR}/package/README.md)

if(WIN32)
  # What a Windows user unpacks: the program, what to read beside it, and
  # the manual in two forms that a double click opens, where groff can make
  # them.
  install(TARGETS cadre RUNTIME DESTINATION .)
  set(CADRE_RUN "Copy `cadre.exe` into the folder that holds your `cadre.bmp` and
double-click it: a console window shows the four numbers, `cadre_out.bmp`
appears beside the source, and Enter closes the window. From Command
Prompt, run `cadre` in that folder, or `cadre <NUL` to go on without
waiting; PowerShell runs a program of the current folder by its path,
`.\\cadre`. The manual's examples are for a Unix shell.")
  set(CADRE_LICENCE "see [LICENSE](LICENSE)")
  find_program(GROFF groff)
  find_program(COL col)
  if(GROFF AND COL)
    set(manual ${PROJECT_BINARY_DIR}/cadre.html ${PROJECT_BINARY_DIR}/cadre.txt)
    add_custom_command(OUTPUT ${manual}
      COMMAND ${GROFF} -man -Thtml ${PROJECT_BINARY_DIR}/cadre.1 > ${PROJECT_BINARY_DIR}/cadre.html
      COMMAND ${GROFF} -man -Tutf8 ${PROJECT_BINARY_DIR}/cadre.1 | ${COL} -bx > ${PROJECT_BINARY_DIR}/cadre.txt
      DEPENDS ${PROJECT_BINARY_DIR}/cadre.1)
    add_custom_target(manual ALL DEPENDS ${manual})
    install(FILES ${manual} DESTINATION .)
    set(CADRE_MANUAL "[cadre.html](cadre.html) opens in a browser; [cadre.txt](cadre.txt) is the
same manual as plain text.")
  else()
    message(STATUS "groff or col not found: the zip will not hold the manual")
    set(CADRE_MANUAL "The manual page comes with the Linux packages.")
  endif()
  configure_file(packaging/README.md.in ${CADRE_README} @ONLY)
  install(FILES ${CADRE_README} LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

# One README for each archive, of its own layout: the .tar.gz unpacks into a
# folder of its own, the .rpm installs into the system; and one for an
# install into a prefix by hand, which has the licence beside it.
set(CADRE_RUN "The program is `bin/cadre` in the folder that the .tar.gz unpacks to.
In a shell, in the folder that holds `cadre.bmp`, run it by its path, then
press Enter; with `</dev/null` it goes on without waiting.")
set(CADRE_MANUAL "`man ./share/man/man1/cadre.1.gz` in the folder that the .tar.gz unpacks to.")
set(CADRE_LICENCE "see [LICENSE](LICENSE)")
configure_file(packaging/README.md.in ${CADRE_README} @ONLY)
set(CADRE_RPM_README ${PROJECT_BINARY_DIR}/package/rpm/README.md)
set(CADRE_RUN "In a shell, in the folder that holds `cadre.bmp`, run `cadre`, then
press Enter; `cadre </dev/null` goes on without waiting.")
set(CADRE_MANUAL "`man cadre`.")
set(CADRE_LICENCE "see /usr/share/licenses/cadre/LICENSE")
configure_file(packaging/README.md.in ${CADRE_RPM_README} @ONLY)
set(CADRE_LOCAL_README ${PROJECT_BINARY_DIR}/package/local/README.md)
set(CADRE_LICENCE "see [LICENSE](LICENSE)")
configure_file(packaging/README.md.in ${CADRE_LOCAL_README} @ONLY)

install(TARGETS cadre)
# Debian's tools drop these notes of the compiler and the linker.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/cadre\")")

# Documents the Debian way, gzip -9n so that no name or time is stored, where
# gzip is at hand; building the tool needs no more than CMake and a compiler.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/cadre)
set(overrides ${PROJECT_BINARY_DIR}/lintian-overrides)
configure_file(packaging/lintian-overrides ${overrides} COPYONLY)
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
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
cadre_rpm_changelog(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/rpm-changelog)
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
# Each package's README is installed only into its package: a plain
# `cmake --install` takes every component, and would get whichever came last.
install(FILES ${CADRE_README} LICENSE DESTINATION ${doc} COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${CADRE_RPM_README} DESTINATION ${doc} COMPONENT rpm EXCLUDE_FROM_ALL)
install(FILES ${CADRE_LOCAL_README} LICENSE DESTINATION ${doc} COMPONENT local)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/cadre COMPONENT rpm)

# Each package is named for the machine it runs on, not the one that built it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(debarch amd64)
  set(arch x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(debarch arm64)
  set(arch aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  set(debarch i386)
  set(arch i686)
else()
  set(debarch ${CMAKE_SYSTEM_PROCESSOR})
  set(arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debarch})
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${arch})
set(CPACK_SYSTEM_NAME Linux-${arch})

set(CPACK_GENERATOR DEB RPM TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION "Started in a folder that holds cadre.bmp, a BMP image of 1 to
32 bits a pixel, uncompressed, in bit fields or run-length, cadre prints
four numbers of its header, blackens every pixel within three pixels of an
edge, writes the result as cadre_out.bmp and waits for Enter. A run-length
picture keeps its stream, but for what the frame touches.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
# The binary is static: it needs nothing that rpm would find to require.
set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
set(CPACK_RPM_USER_FILELIST "%doc /usr/share/doc/cadre/README.md"
  "%license /usr/share/licenses/cadre/LICENSE")
# Folders that the system's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1
  /usr/share/licenses)
# The binary is already stripped, by the strip of the machine it is for:
# rpmbuild's own would run the build machine's, which cannot read a cross
# build. The times and the host come from SOURCE_DATE_EPOCH, or two builds
# of a commit would differ.
set(CPACK_RPM_SPEC_MORE_DEFINE "%global __os_install_post %{nil}
%global debug_package %{nil}
%global _build_id_links none
%global _buildhost reproducible
%global use_source_date_epoch_as_buildtime 1
%global clamp_mtime_to_source_date_epoch 1")
# Each package takes its own documents: Debian's copyright and changelog,
# the licence and the README marked as such for rpm, or both plain.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-components.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(CPACK_GENERATOR STREQUAL \"DEB\")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified debian)
elseif(CPACK_GENERATOR STREQUAL \"RPM\")
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified rpm)
else()
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL Unspecified archive)
endif()
")
include(CPack)
