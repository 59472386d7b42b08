# The demo roads drive the stock screens against the development server.
target_link_libraries(stock_tests PRIVATE kestrova_devserver)
