# Cross-build for 32-bit Windows with mingw-w64 (Debian: g++-mingw-w64-i686-posix).
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# Its Wendro.exe loads the 32-bit ODBC drivers (the ODBC administrator of
# SysWOW64), which a 64-bit program cannot load.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WENDRO_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
