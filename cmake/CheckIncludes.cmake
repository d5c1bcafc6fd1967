# The include rule: the outside libraries are reached only from their
# adapter folders, so that the rest of the code builds and reads without
# them. Run as a test:
#   cmake -DZEB_SOURCE_DIR=<source tree> -P cmake/CheckIncludes.cmake
# It prints one "file:line: header not allowed here" line per include that
# breaks the rule and fails when there is any.
#
# THE ALLOW-LIST (the one place it is written down; docs/ARCHITECTURE.md
# describes it). Paths are relative to the source tree; a folder ends in '/'.
#   FFmpeg (libavformat/, libavcodec/, libavutil/, libswscale/,
#           libswresample/, ...):  zebconv/ffmpeg/
#   SDL (SDL.h, SDL2/...):         zebview/sdl/
#   Qt (<QWidget>, <QtCore/...>):  zebview/app/qt/, pinswap/form/,
#                                  the entry points (any main.cpp),
#                                  zebtool/png_writer_qt.cpp
# Harnesses may include any of them: files under a tests/, bench/, fuzz/ or
# tools/ folder (tests of an adapter need its library's types).
cmake_minimum_required(VERSION 3.25)

set(zeb_allowed_ffmpeg "zebconv/ffmpeg/")
set(zeb_allowed_sdl "zebview/sdl/")
set(zeb_allowed_qt "zebview/app/qt/" "pinswap/form/" "main.cpp" "zebtool/png_writer_qt.cpp")
set(zeb_harness_folders "tests" "bench" "fuzz" "tools")

set(zeb_where_ffmpeg "FFmpeg headers belong in zebconv/ffmpeg/")
set(zeb_where_sdl "SDL headers belong in zebview/sdl/")
set(zeb_where_qt "Qt headers belong in zebview/app/qt/, pinswap/form/ or a main.cpp")

if(NOT ZEB_SOURCE_DIR)
  get_filename_component(ZEB_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# Which outside library a header belongs to: ffmpeg, sdl, qt or "" (none).
function(zeb_header_kind header angle out)
  set(kind "")
  if(header MATCHES "^lib(avformat|avcodec|avutil|avfilter|avdevice|swscale|swresample|postproc)/")
    set(kind ffmpeg)
  elseif(header MATCHES "^SDL[0-9]*(/|_[A-Za-z0-9_]*\\.h$|\\.h$)")
    set(kind sdl)
  elseif(header MATCHES "^Q[A-Z][A-Za-z0-9]*$" OR header MATCHES "^Qt[A-Za-z0-9]*/")
    set(kind qt)
  elseif(angle AND header MATCHES "^q[a-z0-9_]+\\.h$")
    set(kind qt)  # Qt's lower-case headers (<qglobal.h>)
  endif()
  set(${out} "${kind}" PARENT_SCOPE)
endfunction()

# True when `file` (relative path) may include headers of `kind`.
function(zeb_include_allowed file kind out)
  string(REPLACE "/" ";" parts "${file}")
  list(POP_BACK parts name)
  foreach(folder ${zeb_harness_folders})
    if(folder IN_LIST parts)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  foreach(allowed ${zeb_allowed_${kind}})
    if(allowed MATCHES "/$")
      string(FIND "${file}" "${allowed}" at)
      if(at EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    elseif(allowed MATCHES "/")
      if(file STREQUAL allowed)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    elseif(name STREQUAL allowed)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The project's source files: everything under the source tree but build
# trees (any folder holding a CMakeCache.txt) and hidden folders.
set(patterns)
foreach(ext c cc cpp cxx h hh hpp inc)
  list(APPEND patterns "${ZEB_SOURCE_DIR}/*.${ext}")
endforeach()
file(GLOB_RECURSE files RELATIVE "${ZEB_SOURCE_DIR}" ${patterns})
file(GLOB_RECURSE caches RELATIVE "${ZEB_SOURCE_DIR}" "${ZEB_SOURCE_DIR}/CMakeCache.txt")
set(build_trees)
foreach(cache ${caches})
  get_filename_component(tree "${cache}" DIRECTORY)
  if(NOT tree STREQUAL "")  # a build in the source tree itself is read as sources
    list(APPEND build_trees "${tree}/")
  endif()
endforeach()

set(checked 0)
set(broken 0)
foreach(file ${files})
  if(file MATCHES "(^|/)\\.")
    continue()
  endif()
  set(in_build FALSE)
  foreach(tree ${build_trees})
    string(FIND "${file}" "${tree}" at)
    if(at EQUAL 0)
      set(in_build TRUE)
      break()
    endif()
  endforeach()
  if(in_build)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${ZEB_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_2}")
    set(angle FALSE)
    if(CMAKE_MATCH_1 STREQUAL "<")
      set(angle TRUE)
    endif()
    zeb_header_kind("${header}" ${angle} kind)
    if(kind STREQUAL "")
      continue()
    endif()
    zeb_include_allowed("${file}" ${kind} ok)
    if(NOT ok)
      message("${file}: ${header} not allowed here (${zeb_where_${kind}})")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "include rule: ${broken} include(s) outside the adapter folders, in ${checked} files checked")
endif()
message("include rule: ${checked} files checked, every FFmpeg, SDL and Qt header in its place")
