# The interruption test starts a child process that works on the offline
# documents and is killed at random moments.
add_executable(offline_crash_child ${CMAKE_CURRENT_LIST_DIR}/offline_crash_child.cpp)
target_link_libraries(offline_crash_child PRIVATE kestrova_testsupport)
add_dependencies(core_tests offline_crash_child)
target_compile_definitions(core_tests PRIVATE OFFLINE_CRASH_CHILD="$<TARGET_FILE:offline_crash_child>")

# The store's interruption test kills a selling till at random moments.
add_executable(store_crash_child ${CMAKE_CURRENT_LIST_DIR}/store_crash_child.cpp)
target_link_libraries(store_crash_child PRIVATE kestrova_testsupport)
add_dependencies(core_tests store_crash_child)
target_compile_definitions(core_tests PRIVATE STORE_CRASH_CHILD="$<TARGET_FILE:store_crash_child>")
