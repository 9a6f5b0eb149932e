# Third-party libraries, all from Debian's packages (see scripts/setup).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
find_package(Iconv)

if(NOT RUROVAZ_FUZZ)
  find_package(GTest REQUIRED)
  if(RUROVAZ_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()
