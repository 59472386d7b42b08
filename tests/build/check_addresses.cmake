# Runs the address rule of the build settings over a table of cases:
#   cmake -DSOURCE_DIR=<repo> -P check_addresses.cmake
include(${SOURCE_DIR}/cmake/settings_check.cmake)

set(cases
  "OFF|https://api.kestrova.app/api/v1|ok"
  "ON|https://api.kestrova.app/api/v1|ok"
  "OFF|http://127.0.0.1:8080/api/v1|ok"
  "ON|http://127.0.0.1:8080/api/v1|refused"
  "OFF|http://api.kestrova.app/api/v1|refused"
  "OFF|http://127.0.0.10/api/v1|refused"
  "OFF|http://127.0.0.1.evil.example/api/v1|refused")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 release)
  list(GET parts 1 address)
  list(GET parts 2 expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DKESTROVA_RELEASE=${release} -DVALUE=${address} -DSOURCE_DIR=${SOURCE_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/check_one_address.cmake
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(got ok)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "release=${release} ${address}: expected ${expected}, got ${got}")
  endif()
endforeach()
message(STATUS "address rule: all cases hold")
