# The sales screens' tests drive the development server's logic.
target_link_libraries(sales_tests PRIVATE kestrova_devserver)
