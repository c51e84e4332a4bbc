# Run by CPack on the staged files before it makes the packages (CPACK_PRE_BUILD_SCRIPTS): the
# installed programs and modules carry an RPATH so that an installed tree finds kestrane beside
# them; a package leaves the library search to the system, so the RPATH is taken out.
file(GLOB_RECURSE _staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_file IN LISTS _staged)
  if(IS_SYMLINK "${_file}")
    continue()
  endif()
  file(READ "${_file}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")  # ELF
    file(RPATH_REMOVE FILE "${_file}")
  endif()
endforeach()
