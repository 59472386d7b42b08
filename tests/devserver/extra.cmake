# The development server: its in-memory API as a library (tests use it for
# whole roads) and the standalone program kestrova-dev-server in bin/.
file(GLOB DEV_SERVER_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/support/dev_server/dev_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/dev_server/dev_*.h)
list(FILTER DEV_SERVER_SOURCES EXCLUDE REGEX "dev_server_main\\.cpp$")
add_library(kestrova_devserver STATIC ${DEV_SERVER_SOURCES})
target_include_directories(kestrova_devserver PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support/dev_server)
target_link_libraries(kestrova_devserver PUBLIC kestrova_testsupport)
target_compile_definitions(kestrova_devserver PUBLIC
  KESTROVA_DEMO_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/support/fixtures/demo_shop.json")

add_executable(kestrova-dev-server ${CMAKE_CURRENT_SOURCE_DIR}/support/dev_server/dev_server_main.cpp)
target_link_libraries(kestrova-dev-server PRIVATE kestrova_devserver)
set_target_properties(kestrova-dev-server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTROVA_OUT_DIR})

target_link_libraries(devserver_tests PRIVATE kestrova_devserver)
# The demo's scripts are tried against the program itself.
add_dependencies(devserver_tests kestrova-dev-server)
target_compile_definitions(devserver_tests PRIVATE KESTROVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
