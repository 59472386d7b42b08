# The screen tests drive the customer screens against the development server.
target_link_libraries(customers_tests PRIVATE kestrova_devserver)
