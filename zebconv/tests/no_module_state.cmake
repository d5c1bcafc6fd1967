# Fails when a zebconv library holds state at namespace scope (or in a
# function's static variable): every run's state lives in its objects (the
# converter, its source, feed, writer and console), so that runs side by
# side, and one run after another, share nothing.
#
# Usage: cmake -DNM=<nm> -DLIBS=<lib.a>,<lib.a>... -P no_module_state.cmake
#
# It reads the symbols `nm -C --format=sysv --defined-only` lists and finds
# the objects in sections a program may write (.bss, .data, .tbss, .tdata
# and their named kin, but not .data.rel.ro, which is read-only once
# loaded). Constants live in .rodata and are never found. Of the writable
# objects it allows only:
# - what the compiler makes for classes and statics: vtables, typeinfo and
#   its names, guard variables, exception-handling references (DW.ref.);
# - names the implementation reserves (beginning "__"), which sanitizer
#   and coverage builds add;
# - the constants below that are computed once (vector masks a function
#   builds at its first call and never changes), by name.
# The stop signals' handlers are the program's (stop_signals.cpp is built
# into zebconv itself), since a handler reaches nothing but namespace scope.
set(allowed_constants
  # scale.cpp: the SSE2 masks of the group sums, one table per group size.
  "zebconv::\\(anonymous namespace\\)::ReduceGroupsSse2<[0-9]+>\\(.*\\)::masks$"
)

string(REPLACE "," ";" libs "${LIBS}")
set(found "")
foreach(lib IN LISTS libs)
  execute_process(COMMAND "${NM}" -C --format=sysv --defined-only "${lib}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not read ${lib}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # "name|value|class|type|size|line|section"
    if(NOT line MATCHES "^(.*)\\|[0-9a-fA-F ]*\\|[^|]*\\|([^|]*)\\|[^|]*\\|[^|]*\\|(.*)$")
      continue()
    endif()
    string(STRIP "${CMAKE_MATCH_1}" name)
    string(STRIP "${CMAKE_MATCH_2}" type)
    string(STRIP "${CMAKE_MATCH_3}" section)
    if(NOT type MATCHES "^(OBJECT|TLS)$")
      continue()
    endif()
    if(section MATCHES "^\\.data\\.rel\\.ro" OR
       NOT section MATCHES "^\\.(bss|data|tbss|tdata)(\\.|$)")
      continue()
    endif()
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
      list(APPEND found "${libname}: ${name} (${section})")
    endif()
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "state at namespace scope in zebconv's libraries:\n  ${text}")
endif()
message(STATUS "no state at namespace scope in ${LIBS}")
