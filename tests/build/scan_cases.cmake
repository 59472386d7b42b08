# The table runner shared by the cases of the build's checks of app/
# (check_labels_cases.cmake, check_painted_text_cases.cmake). Included after
# `script` (the check) and WORK_DIR (a scratch folder) are set.

# Runs the check on the sources of a library named `name`; sets `got` to ok
# or refused.
function(check name sources)
  set(rules "name ${name}\n")
  foreach(s IN LISTS sources)
    string(APPEND rules "source ${s}\n")
  endforeach()
  file(WRITE ${WORK_DIR}/${name}.rules "${rules}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${WORK_DIR}/${name}.rules -P ${script}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    set(got ok PARENT_SCOPE)
  else()
    set(got refused PARENT_SCOPE)
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Runs the check on each case of `cases`, "library|expected|code", the code
# one line of a source ("@" for ";"); fails on the first that is not as
# expected.
function(check_cases cases)
  set(n 0)
  foreach(c IN LISTS cases)
    math(EXPR n "${n} + 1")
    string(FIND "${c}" "|" first)
    string(SUBSTRING "${c}" 0 ${first} name)
    math(EXPR rest "${first} + 1")
    string(SUBSTRING "${c}" ${rest} -1 c)
    string(FIND "${c}" "|" second)
    string(SUBSTRING "${c}" 0 ${second} expected)
    math(EXPR rest "${second} + 1")
    string(SUBSTRING "${c}" ${rest} -1 code)
    # "@" stands for ";", which a list of cases cannot hold.
    string(REPLACE "@" ";" code "${code}")
    set(file ${WORK_DIR}/case${n}.cpp)
    file(WRITE ${file} "#include \"a.h\"\n\nvoid f()\n{\n    ${code}\n}\n")
    check(${name} ${file})
    if(NOT got STREQUAL expected)
      message(FATAL_ERROR "${name}: ${code}: expected ${expected}, got ${got}\n${output}")
    endif()
  endforeach()
endfunction()

# Runs the check on every library of app/ as it is: each passes. Then says
# that `what` holds.
function(check_app what)
  file(GLOB folders LIST_DIRECTORIES true ${SOURCE_DIR}/app/*)
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY ${folder})
      continue()
    endif()
    get_filename_component(name ${folder} NAME)
    file(GLOB_RECURSE sources ${folder}/*.cpp ${folder}/*.h)
    check(${name} "${sources}")
    if(NOT got STREQUAL ok)
      message(FATAL_ERROR "app/${name} is refused:\n${output}")
    endif()
  endforeach()
  message(STATUS "${what}: all cases hold")
endfunction()
