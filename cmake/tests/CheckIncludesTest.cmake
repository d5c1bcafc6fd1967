# The include-rule check run over a small tree of its own
# (include_rule/): it must name exactly the includes that break the rule,
# pass over everything allowed, skip build trees, and fail.
#   cmake -P cmake/tests/CheckIncludesTest.cmake
cmake_minimum_required(VERSION 3.25)

set(fixture "${CMAKE_CURRENT_LIST_DIR}/include_rule")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DZEB_SOURCE_DIR=${fixture} -P "${CMAKE_CURRENT_LIST_DIR}/../CheckIncludes.cmake"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(expected
  "pinswap/core/pass.cpp: QtCore/QByteArray not allowed here (Qt headers belong in zebview/app/qt/, pinswap/form/ or a main.cpp)"
  "zebconv/driver.cpp: libavcodec/avcodec.h not allowed here (FFmpeg headers belong in zebconv/ffmpeg/)"
  "zebconv/driver.cpp: libswresample/swresample.h not allowed here (FFmpeg headers belong in zebconv/ffmpeg/)"
  "zebtool/png_writer.cpp: QImage not allowed here (Qt headers belong in zebview/app/qt/, pinswap/form/ or a main.cpp)"
  "zebview/app/player/panel.cpp: QWidget not allowed here (Qt headers belong in zebview/app/qt/, pinswap/form/ or a main.cpp)"
  "zebview/engine/playback.h: SDL2/SDL_audio.h not allowed here (SDL headers belong in zebview/sdl/)")

set(found)
string(REPLACE "\n" ";" lines "${out}${err}")
foreach(line ${lines})
  if(line MATCHES "not allowed here")
    list(APPEND found "${line}")
  endif()
endforeach()
list(SORT found)

if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes out of place:\n${out}${err}")
endif()
if(NOT err MATCHES "6 include\\(s\\) outside the adapter folders, in 13 files checked")
  message(FATAL_ERROR "the check counted wrongly:\n${err}")
endif()
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n" found_text "${found}")
  string(REPLACE ";" "\n" expected_text "${expected}")
  message(FATAL_ERROR "the check named\n${found_text}\ninstead of\n${expected_text}")
endif()
message("the include-rule check names exactly the 6 includes out of place")
