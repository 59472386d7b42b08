# The sales screens' tests drive the development server's logic.
foreach(_t sales_shift_screens sales_expense_screens)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE kestrova_devserver)
  endif()
endforeach()
