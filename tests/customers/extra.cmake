# The screen tests drive the customer screens against the development server.
target_link_libraries(customers_customer_screens PRIVATE kestrova_devserver)
