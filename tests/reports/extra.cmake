# The dashboard and AI screens run against the development server's answers.
target_link_libraries(reports_tests PRIVATE kestrova_devserver)
