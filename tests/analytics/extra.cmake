# The analytics screens run against the development server's answers.
foreach(_t analytics_analytics_screens)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE kestrova_devserver)
  endif()
endforeach()
