# The Debian packages, made by CPack from a Release build:
#   trelvo       the programs, their shared libraries, the help page, the
#                desktop file, the AppStream metadata, the icons and the
#                manual pages;
#   libqelnar-dev  the telnet library's headers, its link-time names and
#                qelnar.pc, for programs built against it.
# `cpack -G DEB` in the build folder writes both.

set(TRELVO_APP_ID org.trelvo.Trelvo)
set(share ${CMAKE_SOURCE_DIR}/ui/share)

install(FILES ${share}/${TRELVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${share}/${TRELVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${share}/${TRELVO_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${share}/icons/${TRELVO_APP_ID}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TRELVO_APP_ID}.png)
endforeach()

# Manual pages and the Debian documentation files, compressed as Debian
# policy wants them (gzip -9n: no name or time stamp in the header).
find_program(GZIP gzip REQUIRED)
set(doc_out ${CMAKE_BINARY_DIR}/packaging)
set(compressed)
foreach(page trelvo-cli.1 Trelvo.1 parse-listing.1)
  add_custom_command(OUTPUT ${doc_out}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_out}
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/man/${page} > ${doc_out}/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${page} VERBATIM)
  list(APPEND compressed ${doc_out}/${page}.gz)
  install(FILES ${doc_out}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${doc_out}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_out}
  COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian
          > ${doc_out}/changelog.Debian.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian VERBATIM)
list(APPEND compressed ${doc_out}/changelog.Debian.gz)
add_custom_target(trelvo_package_docs ALL DEPENDS ${compressed})
foreach(package trelvo libqelnar-dev)
  if(package STREQUAL "trelvo")
    set(component Runtime)
  else()
    set(component Development)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${doc_out}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME trelvo)
set(CPACK_PACKAGE_VENDOR "The Trelvo developers")
set(CPACK_PACKAGE_CONTACT "The Trelvo developers <trelvo@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the package's own libraries in the staging folder.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME trelvo)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION net)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"FTP client for UNIX, VMS, IBM and PC servers
Trelvo shows FTP servers beside the local folders, each half a folder tree
and a file list, and copies files in every direction: download, upload,
server to server and local to local, by command or by drag and drop. It
reads the listings of UNIX, VMS, IBM VM, MVS and AS/400, OS/2, DOS and
Windows NT servers and user-defined templates, speaks FTP over TLS with
certificate checks, shows the control connection in a trace pane and has a
typed ftp> command line, also as the terminal program trelvo-cli.")
# The system's ldconfig runs once through a trigger after the libraries are
# unpacked (CPack also writes the usual postinst and postrm calling it).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqelnar-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "trelvo (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"telnet connection library (development files)
Qelnar opens telnet-protocol connections (RFC 854) for one calling thread
and reports their events as messages to a window of the message-window
layer. This package holds the headers, the link-time library names and the
pkg-config file qelnar.pc.")
include(CPack)
