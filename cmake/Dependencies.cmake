# Third-party libraries, all from Debian's packages (see scripts/setup).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
find_package(Iconv)
find_package(ZLIB REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
set(CMAKE_AUTOMOC ON)

if(NOT RUROVAZ_FUZZ)
  find_package(GTest REQUIRED)
  if(RUROVAZ_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()

# Movies: WMV2 in ASF, or uncompressed AVI when the encoder is missing at run time.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswscale libavutil)
