# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(RUROVAZ_WERROR)
  add_compile_options(-Werror)
endif()

if(RUROVAZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow-based warnings misfire on the instrumented code once it is optimised (std::function inside
  # std::regex, memset bounds in vector::resize): kept as warnings, not errors, in sanitized builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=stringop-overflow -Wno-error=array-bounds)
  endif()
endif()

if(RUROVAZ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RUROVAZ_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Rebuilds of unchanged sources (another build folder, another checkout) come from the cache:
# paths inside the source tree are hashed relative to it, and the build folder is left out.
find_program(RUROVAZ_CCACHE ccache)
if(RUROVAZ_CCACHE)
  set(RUROVAZ_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
                              ${RUROVAZ_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${RUROVAZ_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${RUROVAZ_CCACHE_LAUNCHER})
endif()
