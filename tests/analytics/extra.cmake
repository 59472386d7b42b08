# The analytics screens run against the development server's answers.
target_link_libraries(analytics_tests PRIVATE kestrova_devserver)
