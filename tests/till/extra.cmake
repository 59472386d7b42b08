# The till screen's tests drive it against the fake server and the
# development server's demo shop.
target_link_libraries(till_tests PRIVATE kestrova_devserver)

# The held sales' interruption test kills a till that parks carts.
add_executable(held_crash_child ${CMAKE_CURRENT_LIST_DIR}/held_crash_child.cpp)
target_link_libraries(held_crash_child PRIVATE kestrova_testsupport)
add_dependencies(till_tests held_crash_child)
target_compile_definitions(till_tests PRIVATE HELD_CRASH_CHILD="$<TARGET_FILE:held_crash_child>")
