# Shared helpers for the per-folder targets.

# Collects the sources of a top-level folder: every .cpp below it, split into the library
# sources and the unit tests (files named <name>_test.cpp).
function(zanvel_collect_sources folder out_sources out_tests)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${folder}/*.cpp")
  set(sources "")
  set(tests "")
  foreach(file IN LISTS all)
    if(file MATCHES "_test\\.cpp$")
      list(APPEND tests "${file}")
    else()
      list(APPEND sources "${file}")
    endif()
  endforeach()
  set(${out_sources} "${sources}" PARENT_SCOPE)
  set(${out_tests} "${tests}" PARENT_SCOPE)
endfunction()

# The CTest label of a test group ("core", "audio", "app", "selftest", "ui"), or "asan" for every test of
# the sanitizer build, so that `ctest -L NAME` runs a subset. One label each: gtest_discover_tests
# would split a list of them into separate properties.
function(zanvel_test_label out group)
  if(ZANVEL_SANITIZE)
    set(${out} asan PARENT_SCOPE)
  else()
    set(${out} ${group} PARENT_SCOPE)
  endif()
endfunction()

# Tests that read or drive the test display claim one of the displays that
# scripts/with-display.sh starts, as a CTest resource: no other test's window then covers or
# takes the focus from theirs. The test program (testing/scratch_main.cpp) or
# scripts/run-selftest.sh moves onto the claimed display and its session bus.
set(ZANVEL_TEST_DISPLAY_CLAIM RESOURCE_GROUPS displays:1)

function(zanvel_claim_test_display)
  set_tests_properties(${ARGN} PROPERTIES ${ZANVEL_TEST_DISPLAY_CLAIM})
endfunction()

# Programs and libraries that test program `target` runs or loads but does not link: each is built
# before the program links, while the program's own files compile without waiting for them.
function(zanvel_runtime_dependencies target)
  foreach(dependency IN LISTS ARGN)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${dependency}>)
  endforeach()
endfunction()

# One GoogleTest program for a folder's unit tests; each test runs as its own CTest test (in the
# sanitizer build each suite), in a scratch HOME and ZANVEL_HOME that testing/scratch_main.cpp
# makes for its process.
function(zanvel_add_unit_tests target)
  # LABEL: the test group, by default the folder's name. ON_TEST_DISPLAY: each test claims a
  # test display of its own. PRECOMPILE: headers to precompile beside the common ones and
  # GoogleTest. PATHS: build paths beside the source folder, as NAME=VALUE.
  cmake_parse_arguments(ARG "ON_TEST_DISPLAY" "LABEL" "SOURCES;LIBS;PRECOMPILE;PATHS" ${ARGN})
  if(NOT ARG_LABEL)
    get_filename_component(ARG_LABEL ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  # The sanitizer build runs the core's tests only.
  if(NOT ARG_SOURCES OR (ZANVEL_SANITIZE AND NOT ARG_LABEL STREQUAL "core"))
    return()
  endif()
  zanvel_unity_sources(sources ${target} ${ARG_SOURCES})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} zanvel_test_main)
  # The tests themselves need no inlining: -Og compiles them in two thirds of the time of -O2;
  # under the sanitizers -O0 compiles them in 55 % of the CPU time of -O1. Their own code goes
  # without UBSan, which is what the core's code needs it for: that halves their compile time.
  if(ZANVEL_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  else()
    target_compile_options(${target} PRIVATE -Og)
  endif()
  zanvel_precompile_headers(${target} EXTRA <gtest/gtest.h> ${ARG_PRECOMPILE})
  # Tests that read fixtures from the source tree find it here, whatever the build folder.
  zanvel_build_paths(${target} ZANVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${ARG_PATHS})
  zanvel_test_label(label ${ARG_LABEL})
  # A sanitizer test is a whole suite.
  if(ZANVEL_SANITIZE)
    set(properties TIMEOUT 300 LABELS ${label})
  else()
    set(properties TIMEOUT 120 LABELS ${label})
  endif()
  if(ARG_ON_TEST_DISPLAY)
    list(APPEND properties ${ZANVEL_TEST_DISPLAY_CLAIM})
  endif()
  if(ZANVEL_SANITIZE)
    zanvel_add_test_suites(${target} ${properties})
  else()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${target}."
      PROPERTIES ${properties})
  endif()
endfunction()

# One CTest test a GoogleTest suite of `target`, all of the suite's tests in one process: a
# sanitizer program spends most of a second starting and checking for leaks at its end, more
# than most of its tests take. ARGN: the properties of each suite's test.
function(zanvel_add_test_suites target)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${base}_tests.cmake
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D TEST_PREFIX=${target}.
            -D "TEST_PROPERTIES=${ARGN}" -D CTEST_FILE=${base}_tests.cmake
            -P ${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake
    VERBATIM)
  file(WRITE ${base}_include.cmake
    "if(EXISTS \"${base}_tests.cmake\")\n  include(\"${base}_tests.cmake\")\n"
    "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# Compiles the bytes of `file` into `target` as zanvel::embedded::<symbol>, a
# std::span<const std::uint8_t> (see embed_file.cmake).
function(zanvel_embed_file target file symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# Absolute paths of this build (NAME=VALUE, VALUE may hold generator expressions) for the files of
# `target` that include the generated "build_paths.h": each NAME becomes a string macro. A
# program's header only names them and the values go to "<program>.paths" beside it
# (testing/build_path.h reads it), so that its files compile the same in every clone and the
# compiler cache hits them; a library's header holds the values. One call a target.
function(zanvel_build_paths target)
  get_target_property(type ${target} TYPE)
  set(lines "#pragma once\n")
  set(values "")
  if(type STREQUAL "EXECUTABLE")
    string(APPEND lines "#include \"testing/build_path.h\"\n")
  endif()
  foreach(definition IN LISTS ARGN)
    string(REGEX MATCH "^([A-Z_]+)=(.*)$" matched "${definition}")
    if(type STREQUAL "EXECUTABLE")
      string(APPEND lines "#define ${CMAKE_MATCH_1} (::zanvel::build_tree::path(\"${CMAKE_MATCH_1}\"))\n")
      string(APPEND values "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}\n")
    else()
      string(APPEND lines "#define ${CMAKE_MATCH_1} \"${CMAKE_MATCH_2}\"\n")
    endif()
  endforeach()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
  file(GENERATE OUTPUT ${folder}/build_paths.h CONTENT "${lines}")
  if(type STREQUAL "EXECUTABLE")
    file(GENERATE OUTPUT $<TARGET_FILE:${target}>.paths CONTENT "${values}")
  endif()
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

# Precompiles the heavy headers that most files of a target include: the standard library's
# common parts, Asio's coroutine headers, nlohmann/json and {fmt}; EXTRA adds a target's own
# (GoogleTest, GTK). One header set a target, built before its first file.
function(zanvel_precompile_headers target)
  cmake_parse_arguments(ARG "" "" "EXTRA" ${ARGN})
  set(headers
    <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <thread> <vector>
    <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp>
    <boost/asio/use_awaitable.hpp> <fmt/format.h> <nlohmann/json.hpp>
    ${ARG_EXTRA})
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Sources a unity batch file holds at most (1: every file compiles on its own), and the bytes of
# source a batch aims at: a folder's files are cut into batches of about even size, so that no
# batch of large files outlasts the rest of the build.
set(ZANVEL_UNITY_BATCH 8 CACHE STRING "sources a unity batch compiles together")
set(ZANVEL_UNITY_BYTES 60000 CACHE STRING "bytes of source a unity batch aims at")
# The headers that bring in Xlib's macros: its own, GDK's X11 header, and the test helpers that
# include them (a header that comes to include one joins this list).
set(ZANVEL_X11_HEADERS "X11/|gdk/gdkx\\.h|app/shell/desktop_session_for_tests\\.h|app/windows/server_place_for_tests\\.h")

# Folds the sources of each folder into batch files that include them by their path below the
# source folder, so that the precompiled header is read and the templates every file uses are
# compiled once a batch, not once a file; the batch files read the same in every clone, so the
# compiler cache hits them. Files with compile definitions of their own, files marked
# ZANVEL_OWN_OBJECT (an object another program replaces with its own, or one that holds a path of
# the clone and so misses the cache in every other), files that read X11's headers (their macros,
# None, Status, Bool and more, break the files after them) and files outside the source folder
# (generated ones) compile on their own. NAME names the batch folder. Batches and files that hold a
# file marked ZANVEL_COMPILES_LONG come first: Ninja starts the jobs it may run in the order of
# the build file, and a long compile started near the end of the build would be all that runs.
function(zanvel_unity_sources out name)
  if(ZANVEL_UNITY_BATCH LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  set(long_first "")
  set(folders "")
  foreach(file IN LISTS ARGN)
    get_source_file_property(definitions ${file} COMPILE_DEFINITIONS)
    get_source_file_property(own_object ${file} ZANVEL_OWN_OBJECT)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${file} NORMALIZE inside)
    set(x11 "")
    if(inside)
      file(STRINGS ${file} x11 REGEX "^#include [<\"](${ZANVEL_X11_HEADERS})" LIMIT_COUNT 1)
    endif()
    if(definitions OR own_object OR NOT inside OR x11)
      zanvel_unity_place(${file} ${file})
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${file})
    cmake_path(GET relative PARENT_PATH folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(files_${key} "")
    endif()
    list(APPEND files_${key} ${relative})
  endforeach()
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} count)
    if(count EQUAL 1)
      zanvel_unity_place(${CMAKE_SOURCE_DIR}/${files_${key}} ${CMAKE_SOURCE_DIR}/${files_${key}})
      continue()
    endif()
    zanvel_unity_cut(batches ${files_${key}})
    set(batch 0)
    foreach(members IN LISTS batches)
      string(REPLACE "|" ";" members "${members}")
      list(TRANSFORM members PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE member_paths)
      list(LENGTH members length)
      if(length EQUAL 1)
        zanvel_unity_place(${member_paths} ${member_paths})
        continue()
      endif()
      set(content "")
      foreach(member IN LISTS members)
        string(APPEND content "#include \"${member}\"\n")
      endforeach()
      set(batch_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity/${key}_${batch}.cpp)
      math(EXPR batch "${batch} + 1")
      # Written only when it changes, so that a new configure rebuilds nothing.
      set(old "")
      if(EXISTS ${batch_file})
        file(READ ${batch_file} old)
      endif()
      if(NOT old STREQUAL content)
        file(WRITE ${batch_file} "${content}")
      endif()
      # An included file's anonymous namespace reads as a header's to the compiler.
      set_source_files_properties(${batch_file} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      zanvel_unity_place(${batch_file} ${member_paths})
    endforeach()
  endforeach()
  set(${out} ${long_first} ${result} PARENT_SCOPE)
endfunction()

# Adds the compiled file `entry`, made of the sources ARGN, to zanvel_unity_sources' `long_first`
# when one of them is marked ZANVEL_COMPILES_LONG, else to its `result`.
macro(zanvel_unity_place entry)
  set(long_compile OFF)
  foreach(member ${ARGN})
    get_source_file_property(marked ${member} ZANVEL_COMPILES_LONG)
    if(marked)
      set(long_compile ON)
    endif()
  endforeach()
  if(long_compile)
    list(APPEND long_first ${entry})
  else()
    list(APPEND result ${entry})
  endif()
endmacro()

# Cuts one folder's files (paths below the source folder, in order) into runs of about even
# size: as few batches as ZANVEL_UNITY_BYTES a batch need, each file going to the batch its middle byte
# falls in, one batch more while any holds more than ZANVEL_UNITY_BATCH files. OUT: one entry a
# batch, its files joined by "|".
function(zanvel_unity_cut out)
  set(total 0)
  set(sizes "")
  foreach(file IN LISTS ARGN)
    file(SIZE ${CMAKE_SOURCE_DIR}/${file} size)
    list(APPEND sizes ${size})
    math(EXPR total "${total} + ${size} + 1")
  endforeach()
  list(LENGTH ARGN count)
  math(EXPR wanted "(${total} + ${ZANVEL_UNITY_BYTES} - 1) / ${ZANVEL_UNITY_BYTES}")
  while(TRUE)
    set(batches "")
    set(current "")
    set(current_index 0)
    set(current_count 0)
    set(largest 0)
    set(before 0)
    set(index 0)
    foreach(file IN LISTS ARGN)
      list(GET sizes ${index} size)
      math(EXPR index "${index} + 1")
      math(EXPR target "(${before} + ${size} / 2) * ${wanted} / ${total}")
      math(EXPR before "${before} + ${size} + 1")
      if(current_count GREATER 0 AND target GREATER current_index)
        list(APPEND batches "${current}")
        set(current "")
        set(current_count 0)
      endif()
      set(current_index ${target})
      if(current_count GREATER 0)
        string(APPEND current "|")
      endif()
      string(APPEND current "${file}")
      math(EXPR current_count "${current_count} + 1")
      if(current_count GREATER largest)
        set(largest ${current_count})
      endif()
    endforeach()
    list(APPEND batches "${current}")
    if(NOT largest GREATER ZANVEL_UNITY_BATCH OR wanted GREATER_EQUAL count)
      break()
    endif()
    math(EXPR wanted "${wanted} + 1")
  endwhile()
  set(${out} "${batches}" PARENT_SCOPE)
endfunction()
