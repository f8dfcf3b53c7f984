# Run after a test program links (cmake -P): lists its tests and writes CTEST_FILE with one
# CTest test a suite, "<PREFIX><suite>", running that suite's tests in one process.
# TEST_PROPERTIES: properties for every suite, as a list of NAME VALUE pairs.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
endif()

# Only suite names matter: brackets and semicolons in parameter texts must not join or split
# the lines of the list.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite line starts in the first column and ends with "."; a parameterised or typed suite
  # carries a "# TypeParam = ..." comment after it.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${TEST_PREFIX}${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${TEST_PREFIX}${suite}]==] PROPERTIES ${TEST_PROPERTIES})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
