add_test(NAME build_address_rule
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_addresses.cmake)
add_test(NAME build_label_rule
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/label_rule
          -P ${CMAKE_CURRENT_LIST_DIR}/check_labels_cases.cmake)
add_test(NAME build_painted_text_rule
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/painted_text_rule
          -P ${CMAKE_CURRENT_LIST_DIR}/check_painted_text_cases.cmake)
