# Installation and the Debian packages (scripts/package.sh; cpack -G DEB in a build folder).
# Each part goes to its own package, as Debian splits them:
#   quillet          the desktop program                             component desktop
#   quillet-cli      the command-line program                        component cli
#   libkestrane1     the shared inflate library (SONAME libkestrane.so.1) component lib
#   libkestrane-dev  its header, link-time name and pkg-config file  component dev
#   python3-quillet  the Python package (when it is built)           component python
# with the debug symbols of each package's stripped binaries in a -dbgsym package beside it.
# The versions are the project's, like that of quillet-cli --version. The library folder is the
# multiarch one on Debian (set before anything includes GNUInstallDirs, in the top CMakeLists).
include(GNUInstallDirs)

set(QUILLET_MAINTAINER "Quillet Maintainers <maintainers@quillet.dev>" CACHE STRING
    "The packages' maintainer, as \"Name <address>\"")

set(QUILLET_PROGRAMS quillet-cli)
if(TARGET quillet)
  list(APPEND QUILLET_PROGRAMS quillet)
endif()
# The programs find kestrane beside them wherever the tree is installed (a package leaves the
# search path to the system: the RPATH is taken out when it is staged, cmake/PackageStage.cmake).
set_target_properties(${QUILLET_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS quillet-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(TARGET quillet)
  install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
endif()
# kestrane for other programs too: the library (with its SONAME link) for running them, and the
# link-time name, the header and a pkg-config file for building them.
install(TARGETS kestrane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
install(FILES inflate/include/kestrane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
get_target_property(KESTRANE_VERSION kestrane VERSION)
# The file finds the prefix from where it lies, so the tree can be installed under any prefix
# (cmake --install --prefix, a package unpacked elsewhere).
file(RELATIVE_PATH KESTRANE_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(packaging/kestrane.pc.in ${PROJECT_BINARY_DIR}/kestrane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Each package's documentation folder, named after it, holds its copyright file and the
# changelog (of a native package: changelog.gz), compressed as Debian does (gzip -9n).
find_program(QUILLET_GZIP gzip REQUIRED)
configure_file(packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${QUILLET_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
  COMMENT "Package changelog")
add_custom_target(quillet_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
set(QUILLET_PACKAGE_COMPONENTS cli lib dev)
set(QUILLET_PACKAGE_NAME_cli quillet-cli)
set(QUILLET_PACKAGE_NAME_lib libkestrane1)
set(QUILLET_PACKAGE_NAME_dev libkestrane-dev)
set(QUILLET_PACKAGE_NAME_desktop quillet)
set(QUILLET_PACKAGE_NAME_python python3-quillet)
if(TARGET quillet)
  list(APPEND QUILLET_PACKAGE_COMPONENTS desktop)
endif()
if(TARGET _quillet)
  list(APPEND QUILLET_PACKAGE_COMPONENTS python)
endif()
foreach(component ${QUILLET_PACKAGE_COMPONENTS})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUILLET_PACKAGE_NAME_${component}} COMPONENT ${component})
endforeach()
# The README and the pages of docs/ it links to, beside the program they describe.
install(FILES README.md docs/quillet-cli-json.schema.json docs/cli.md docs/json.md docs/messages.md docs/png3.md
              docs/repair.md docs/batch.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillet-cli COMPONENT cli)
if(TARGET quillet)
  install(FILES README.md docs/desktop.md docs/png3.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillet COMPONENT desktop)
endif()
if(TARGET _quillet)
  install(FILES docs/python.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUILLET_PACKAGE_NAME_python} COMPONENT python)
endif()

# Man pages, written in scdoc and built when scdoc is there (scripts/setup.sh installs it),
# installed compressed.
find_program(QUILLET_SCDOC scdoc)
if(QUILLET_SCDOC)
  set(QUILLET_MAN_PAGES)
  foreach(page quillet.1 quillet-cli.1)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${QUILLET_SCDOC} < ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd > ${PROJECT_BINARY_DIR}/man/${page}
      COMMAND ${QUILLET_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${page}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd
      COMMENT "Man page ${page}")
    list(APPEND QUILLET_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page}.gz)
  endforeach()
  add_custom_target(quillet_man ALL DEPENDS ${QUILLET_MAN_PAGES})
  install(FILES ${PROJECT_BINARY_DIR}/man/quillet-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
  if(TARGET quillet)
    install(FILES ${PROJECT_BINARY_DIR}/man/quillet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
  endif()
else()
  message(STATUS "scdoc not found: the man pages are not built")
endif()

install(FILES packaging/quillet-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quillet-cli COMPONENT cli)
if(TARGET quillet)
  install(FILES packaging/quillet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ui/resources/mainicon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          RENAME quillet.png COMPONENT desktop)
endif()

set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillet")
set(CPACK_PACKAGE_CONTACT "${QUILLET_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUILLET_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Stripped binaries, their debug symbols in -dbgsym packages (by build ID).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
foreach(component ${QUILLET_PACKAGE_COMPONENTS})
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${QUILLET_PACKAGE_NAME_${component}})
endforeach()
# A synopsis line, then the long description (CPack gives its lines Debian's leading space, and
# an empty line becomes " .").
set(QUILLET_PNG_DESCRIPTION
    "Quillet walks a PNG file chunk by chunk and checks every rule of the format it\nknows: the signature, chunk lengths, types and CRCs, chunk order, the contents\nof the known chunks, and the compressed image data, which it decompresses with\nits own DEFLATE decoder. Every finding is reported with a severity.")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "PNG file checker - desktop program\n${QUILLET_PNG_DESCRIPTION}\n\nThis package holds the desktop program: a grid with one row per chunk, and\nlogs of all chunks or of one, filtered by severity.")
set(CPACK_COMPONENT_CLI_DESCRIPTION "PNG file checker - command-line program\n${QUILLET_PNG_DESCRIPTION}\n\nThis package holds quillet-cli, for terminals, scripts and batch work, with\ntext, one-line and JSON output.")
set(CPACK_COMPONENT_LIB_DESCRIPTION "DEFLATE decoder library of the Quillet PNG checker\nkestrane decodes DEFLATE data through a small C interface: a control record\nand read and write callbacks. It reports precisely where and why a stream is\ninvalid.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "DEFLATE decoder library of the Quillet PNG checker - development files\nkestrane decodes DEFLATE data through a small C interface: a control record\nand read and write callbacks.\n\nThis package holds the header, the link-time library name and the\npkg-config file.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "PNG file checker - Python package\n${QUILLET_PNG_DESCRIPTION}\n\nThis package holds the Python 3 package quillet, which checks files and\nbuffers and gives the findings as plain Python objects.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The library's shlibs file for the packages that link it; ldconfig through a trigger (the
# maintainer scripts that call it, which CPack writes, are dropped by scripts/package.sh).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIB_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/libkestrane1/triggers)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkestrane1 (= ${PROJECT_VERSION})")
# The programs' dependencies are worked out when the packages are made (dpkg-shlibdeps on the
# built programs, with kestrane's package named for it): cmake/PackageOptions.cmake.in.
set(QUILLET_PACKAGED_BINARY_cli $<TARGET_FILE:quillet-cli>)
set(QUILLET_PACKAGED_BINARY_desktop "")
set(QUILLET_PACKAGED_BINARY_python "")
if(TARGET quillet)
  set(QUILLET_PACKAGED_BINARY_desktop $<TARGET_FILE:quillet>)
endif()
set(QUILLET_PYTHON_DEPENDS "")
if(TARGET _quillet)
  set(QUILLET_PACKAGED_BINARY_python $<TARGET_FILE:_quillet>)
  # The extension module is built for one Python version.
  execute_process(COMMAND ${QUILLET_PYTHON3} -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE _py OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1.\\2" _py "${_py}")
  math(EXPR _next "${CMAKE_MATCH_2} + 1")
  set(QUILLET_PYTHON_DEPENDS "python3 (>= ${_py}~), python3 (<< ${CMAKE_MATCH_1}.${_next})")
endif()
configure_file(cmake/PackageOptions.cmake.in ${PROJECT_BINARY_DIR}/PackageOptions.cmake.gen @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/PackageOptions.cmake INPUT ${PROJECT_BINARY_DIR}/PackageOptions.cmake.gen)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackageOptions.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStage.cmake)
include(CPack)
