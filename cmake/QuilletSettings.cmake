# One interface target carries the project's compiler settings; every target of ours links it.
add_library(quillet_settings INTERFACE)
target_compile_options(quillet_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
# GCC 12 reports false -Wrestrict overlaps inside std::string concatenation at -O2 and above
# (GCC bug 105329); the warning is of no use on our code until that is fixed.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quillet_settings INTERFACE -Wno-restrict)
endif()
if(QUILLET_WERROR)
  target_compile_options(quillet_settings INTERFACE -Werror)
endif()

if(QUILLET_SANITIZE)
  # Applied globally so that the test runners and third-party objects agree on the runtime.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUILLET_BUILD_FUZZ)
  # The inflate library is instrumented for the fuzz targets, so every program that loads it
  # (the command line, the tests, the benchmarks) needs the sanitizer runtime too.
  add_link_options(-fsanitize=address,undefined)
endif()
