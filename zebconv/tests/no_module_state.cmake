# Fails when a zebconv library holds state at namespace scope (or in a
# function's static variable): every run's state lives in its objects (the
# converter, its source, feed, writer and console), so that runs side by
# side, and one run after another, share nothing.
#
# Usage: cmake -DNM=<nm> -DLIBS=<lib.a>,<lib.a>... -P no_module_state.cmake
#
# It reads the data symbols `nm -C --defined-only` lists (B b D d: .bss and
# .data, thread-local ones included; V v u: weak and unique objects) and
# allows only:
# - what the compiler makes for classes and statics: vtables, typeinfo and
#   its names, guard variables, exception-handling references (DW.ref.);
# - names the implementation reserves (beginning "__"), which sanitizer
#   and coverage builds add;
# - the constants below that are computed once (vector masks a function
#   builds at its first call and never changes), by name.
# Constants known when compiling (.rodata: R r) are never data symbols.
# The stop signals' handlers are the program's (stop_signals.cpp is built
# into zebconv itself), since a handler reaches nothing but namespace scope.
set(allowed_constants
  # scale.cpp: the SSE2 masks of the group sums, one table per group size.
  "zebconv::\\(anonymous namespace\\)::ReduceGroupsSse2<[0-9]+>\\(.*\\)::masks$"
)

# Still to become members (the video source, the picture feed and what they
# reach through the process: its console, movie inputs and sound; the count
# of FFmpeg buffer guards found damaged). To go.
list(APPEND allowed_constants
  "^zebconv::\\(anonymous namespace\\)::g$"
  "^zebconv::\\(anonymous namespace\\)::f$"
  "^zebconv::\\(anonymous namespace\\)::g_breaches$"
  "^zebconv::ProcessConsole\\(\\)::console$"
  "^zebconv::ProcessInputs\\(\\)::inputs$"
  "^zebconv::ProcessSound\\(\\)::sound$"
)

string(REPLACE "," ";" libs "${LIBS}")
set(found "")
foreach(lib IN LISTS libs)
  execute_process(COMMAND "${NM}" -C --defined-only "${lib}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not read ${lib}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>"
    if(NOT line MATCHES "^[0-9a-fA-F]* ([BbDdVvu]) (.*)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_2}")
    if(name MATCHES "^(vtable for |typeinfo for |typeinfo name for |guard variable for |DW\\.ref\\.|__)")
      continue()
    endif()
    set(allowed FALSE)
    foreach(pattern IN LISTS allowed_constants)
      if(name MATCHES "${pattern}")
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      get_filename_component(libname "${lib}" NAME)
      list(APPEND found "${libname}: ${name}")
    endif()
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "state at namespace scope in zebconv's libraries:\n  ${text}")
endif()
message(STATUS "no state at namespace scope in ${LIBS}")
