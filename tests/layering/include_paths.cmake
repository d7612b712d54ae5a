# Run by the layering tests (cmake -DROOT=<src> [-DFILES=<files>] -P): every
# quoted include of the given files, or of every source under ROOT, names a
# header by its library's folder ("db/statement.h"), so that it is found
# through the include roots, which hold the libraries a source may use. A
# path relative to the including file ("../terminals/grid.h", "grid.h") is
# found beside it whatever the library arrows say: it is refused.
cmake_minimum_required(VERSION 3.20)
file(GLOB LIBRARIES LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
if(NOT FILES)
  file(GLOB_RECURSE FILES ${ROOT}/*.cpp ${ROOT}/*.h)
endif()
set(bad 0)
foreach(file IN LISTS FILES)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
    set(library "")
    if(path MATCHES "^([^/]+)/[^/]+$")
      set(library ${CMAKE_MATCH_1})
    endif()
    if(NOT library OR NOT library IN_LIST LIBRARIES)
      message("${file}: include not through the include roots: \"${path}\"")
      set(bad 1)
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes that get past the library arrows")
endif()
