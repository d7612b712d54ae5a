# Cross-build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Its Wendro.exe loads the 64-bit ODBC drivers (the ODBC administrator of
# System32).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WENDRO_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
