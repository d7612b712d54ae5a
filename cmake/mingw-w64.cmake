# Cross-build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The -posix compilers carry the thread model that the C++ standard library's
# <thread>/<mutex> parts need; the tool links everything statically, so the
# .exe imports only the system DLLs (KERNEL32, msvcrt, ODBC32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WENDRO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WENDRO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WENDRO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WENDRO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WENDRO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
