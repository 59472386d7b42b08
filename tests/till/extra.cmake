# The till screen's tests drive it against the fake server and the
# development server's demo shop.
target_link_libraries(till_tests PRIVATE kestrova_devserver)
