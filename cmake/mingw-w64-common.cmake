# The part of the two Windows cross-builds that does not depend on the
# processor; the toolchain files set WENDRO_MINGW_PREFIX and include it.
# The -posix compilers carry the thread model that the C++ standard library's
# <thread>/<mutex> parts need; the tool links everything statically, so the
# .exe imports only the system DLLs (KERNEL32, msvcrt, ODBC32).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${WENDRO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WENDRO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WENDRO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WENDRO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
