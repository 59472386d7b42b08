# The screen tests drive the purchasing screens against the development server.
target_link_libraries(purchasing_tests PRIVATE kestrova_devserver)
