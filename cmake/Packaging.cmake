# Installation and the Debian package (cpack -G DEB in the build folder). The package version
# is the project's, like that of quillet-cli --version.
# Debian names the documentation folder after the package.
set(CMAKE_INSTALL_DOCDIR share/doc/quillet)
include(GNUInstallDirs)

set(QUILLET_PROGRAMS quillet-cli)
if(TARGET quillet)
  list(APPEND QUILLET_PROGRAMS quillet)
endif()
# The programs find kestrane beside them wherever the tree is installed.
set_target_properties(${QUILLET_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS ${QUILLET_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# kestrane for other programs too: the library with its link-time name, the header and a
# pkg-config file.
install(TARGETS kestrane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES inflate/include/kestrane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
get_target_property(KESTRANE_VERSION kestrane VERSION)
# The file finds the prefix from where it lies, so the tree can be installed under any prefix
# (cmake --install --prefix, a package unpacked elsewhere).
file(RELATIVE_PATH KESTRANE_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(packaging/kestrane.pc.in ${PROJECT_BINARY_DIR}/kestrane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES README.md docs/quillet-cli-json.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages, written in scdoc and built when scdoc is there (scripts/setup.sh installs it).
find_program(QUILLET_SCDOC scdoc)
if(QUILLET_SCDOC)
  set(QUILLET_MAN_PAGES)
  foreach(page quillet.1 quillet-cli.1)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${QUILLET_SCDOC} < ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd > ${PROJECT_BINARY_DIR}/man/${page}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd
      COMMENT "Man page ${page}")
    list(APPEND QUILLET_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page})
  endforeach()
  add_custom_target(quillet_man ALL DEPENDS ${QUILLET_MAN_PAGES})
  install(FILES ${QUILLET_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the man pages are not built")
endif()

install(FILES packaging/quillet-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quillet-cli)
if(TARGET quillet)
  install(FILES packaging/quillet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ui/resources/mainicon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          RENAME quillet.png)
endif()

set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillet")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PNG file checker: desktop program and command line")
set(CPACK_PACKAGE_CONTACT "Quillet developers <quillet@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
