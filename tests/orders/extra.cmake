# The screen tests drive the order screens against the development server.
target_link_libraries(orders_tests PRIVATE kestrova_devserver)
