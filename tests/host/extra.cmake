# The host's tests use its logic directly and run the real program against
# a stub application library.
target_link_libraries(host_tests PRIVATE kestrova_hostcore)

add_library(kestrova_stub_app MODULE ${CMAKE_CURRENT_LIST_DIR}/stub_app.cpp)
target_include_directories(kestrova_stub_app PRIVATE ${PROJECT_SOURCE_DIR}/host)
target_link_libraries(kestrova_stub_app PRIVATE Qt6::Core Qt6::Widgets)
set_target_properties(kestrova_stub_app PROPERTIES PREFIX "" OUTPUT_NAME stub_app
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-output/stub)
add_dependencies(host_tests kestrova_stub_app Kestrova)
target_compile_definitions(host_tests PRIVATE
  KESTROVA_STUB_APP="${CMAKE_BINARY_DIR}/test-output/stub/stub_app${CMAKE_SHARED_MODULE_SUFFIX}"
  KESTROVA_PROGRAM="$<TARGET_FILE:Kestrova>")
