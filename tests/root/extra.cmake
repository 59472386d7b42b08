# The language test runs the whole application against the development server's answers.
target_link_libraries(root_tests PRIVATE kestrova_devserver)
