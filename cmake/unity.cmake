# Batched compilation (KESTROVA_UNITY_BUILD). Each library's sources are
# compiled 16 to a translation unit. Two sources that declare file-local
# helpers (in an anonymous namespace, or `static`) under one name, or where
# one opens a namespace with `using namespace` that changes what the other's
# names mean, cannot share a unit:
#   KESTROVA_UNITY_APART  sources with such a clash: each is given a set
#                         number, and the sources of one library with the
#                         same number are batched together, apart from the
#                         rest (pairs "file number"; numbers say nothing
#                         across libraries).
#   KESTROVA_UNITY_ALONE  sources that share a unit with nothing.
# Renaming a file's helpers apart takes it off these lists.
set(KESTROVA_UNITY_APART
  app/account/invitations.cpp 1
  app/account/invitations_banner.cpp 2
  app/account/password_reset.cpp 1
  app/account/register_screen.cpp 2
  app/analytics/tab_operations.cpp 1
  app/analytics/tab_overview.cpp 1
  app/catalog/catalog_settings.cpp 1
  app/catalog/product_edit_screen.cpp 2
  app/catalog/product_editor.cpp 1
  app/catalog/product_form.cpp 2
  app/core/currency_rates.cpp 1
  app/core/disk.cpp 1
  app/core/json_write.cpp 1
  app/core/store.cpp 1
  app/core/store_outbox.cpp 1
  app/core/ui_language.cpp 1
  app/customers/customers_list.cpp 1
  app/customers/customers_screen.cpp 1
  app/sales/expenses_screen.cpp 1
  app/sales/shifts_list.cpp 1
  app/till/cart_json.cpp 1
  app/till/customer_picker.cpp 1
  app/till/held_sales.cpp 4
  app/till/payment_sheet.cpp 4
  app/till/receipt.cpp 1
  tests/core/test_bouquet_assembly.cpp 1
  tests/core/test_offline_rules.cpp 1
  tests/sales/test_sale_rules.cpp 1
  tests/sales/test_shift_screens.cpp 1
  tests/support/dev_server/dev_bouquets.cpp 1
  tests/support/dev_server/dev_catalog.cpp 2
  tests/support/dev_server/dev_customers.cpp 1
  tests/support/dev_server/dev_held.cpp 2
  tests/support/dev_server/dev_purchasing.cpp 4
  tests/support/dev_server/dev_sales.cpp 1
  tests/support/dev_server/dev_settings.cpp 5
  tests/support/dev_server/dev_shifts.cpp 5
  tests/support/dev_server/dev_stock.cpp 4
  tests/till/test_held_screens.cpp 1
  tests/till/test_receipt.cpp 1
)
set(KESTROVA_UNITY_ALONE
  app/analytics/tab_products.cpp
  app/bouquets/bouquet_cards.cpp
  app/bouquets/bouquet_form.cpp
  app/bouquets/bouquet_screen.cpp
  app/bouquets/bouquets_screen.cpp
  app/bouquets/generated_bouquets.cpp
  app/bouquets/listing_editor.cpp
  app/bouquets/listing_screen.cpp
  app/bouquets/ready_bouquet.cpp
  app/catalog/product_list.cpp
  app/core/offline.cpp
  app/core/till_data.cpp
  app/orders/inquiries_screen.cpp
  app/orders/order_detail_screen.cpp
  app/orders/order_edit_screen.cpp
  app/orders/order_form_screen.cpp
  app/orders/order_form_ui.cpp
  app/orders/order_rules.cpp
  app/orders/orders_calendar.cpp
  app/orders/orders_kanban.cpp
  app/orders/orders_screen.cpp
  app/purchasing/purchase_form_screen.cpp
  app/purchasing/purchase_screen.cpp
  app/purchasing/purchases_screen.cpp
  app/purchasing/supplier_model.cpp
  app/purchasing/supplier_screen.cpp
  app/purchasing/suppliers_screen.cpp
  app/reports/ai_insights.cpp
  app/reports/ai_insights_pc.cpp
  app/reports/dashboard_pc.cpp
  app/reports/dashboard_screen.cpp
  app/reports/report_requests.cpp
  app/reports/reports_pc.cpp
  app/sales/return_dialogs.cpp
  app/sales/sale_detail_screen.cpp
  app/sales/sale_return_page.cpp
  app/sales/sales_screen.cpp
  app/sales/shifts_screen.cpp
  app/settings/settings_people.cpp
  app/settings/settings_shop.cpp
  app/settings/settings_storefront.cpp
  app/shell/notification_bell.cpp
  app/stock/stocktake_screen.cpp
  app/stock/stocktakes_screen.cpp
  app/stock/transfer_tab.cpp
  app/till/held_dialog.cpp
  app/till/held_page.cpp
  app/till/receipt_panel.cpp
  app/till/sale_done.cpp
  app/till/till_catalog.cpp
  app/till/till_rules.cpp
  app/till/till_screen.cpp
  tests/bouquets/test_ready_bouquet.cpp
  tests/catalog/test_catalog_rules.cpp
  tests/catalog/test_catalog_screens.cpp
  tests/catalog/test_product_editor.cpp
  tests/catalog/test_product_form.cpp
  tests/core/test_catalog_document.cpp
  tests/core/test_item.cpp
  tests/core/test_store_catalog.cpp
  tests/core/test_store_offline.cpp
  tests/core/test_store_outbox.cpp
  tests/core/test_store_shift.cpp
  tests/core/test_till_data.cpp
  tests/customers/test_customer_requests.cpp
  tests/customers/test_customer_road.cpp
  tests/customers/test_customer_screens.cpp
  tests/kit/test_toast.cpp
  tests/orders/test_order_requests.cpp
  tests/orders/test_order_rules.cpp
  tests/purchasing/test_purchase_rules.cpp
  tests/purchasing/test_purchasing_screens.cpp
  tests/reports/test_reports_rules.cpp
  tests/reports/test_reports_screens.cpp
  tests/sales/test_sale_writes.cpp
  tests/sales/test_shift_figures.cpp
  tests/sales/test_shift_loads.cpp
  tests/settings/test_settings_screens.cpp
  tests/stock/test_stock_rules.cpp
  tests/stock/test_stock_screens.cpp
  tests/stock/test_stocktakes.cpp
  tests/support/dev_server/dev_orders.cpp
  tests/support/dev_server/dev_reports.cpp
  tests/till/test_payment.cpp
  tests/till/test_sale_done.cpp
  tests/till/test_till_pickers.cpp
  tests/till/test_till_pictures.cpp
  tests/till/test_till_screen.cpp
)

if(KESTROVA_UNITY_BUILD)
  set(_kestrova_unity_apart)
  set(_kestrova_unity_sets)
  list(LENGTH KESTROVA_UNITY_APART _count)
  if(_count GREATER 0)
    math(EXPR _last "${_count} - 1")
    foreach(_i RANGE 0 ${_last} 2)
      math(EXPR _j "${_i} + 1")
      list(GET KESTROVA_UNITY_APART ${_i} _file)
      list(GET KESTROVA_UNITY_APART ${_j} _set)
      list(APPEND _kestrova_unity_apart ${PROJECT_SOURCE_DIR}/${_file})
      list(APPEND _kestrova_unity_sets ${_set})
    endforeach()
  endif()
  set(_kestrova_unity_alone)
  foreach(_file IN LISTS KESTROVA_UNITY_ALONE)
    list(APPEND _kestrova_unity_alone ${PROJECT_SOURCE_DIR}/${_file})
  endforeach()

  # Every folder that makes targets, and the sources each target compiles.
  set(_dirs ${PROJECT_SOURCE_DIR})
  set(_todo ${PROJECT_SOURCE_DIR})
  while(_todo)
    list(POP_FRONT _todo _dir)
    get_property(_subdirs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_subdirs})
    list(APPEND _todo ${_subdirs})
  endwhile()
  # A source compiled by several targets of one folder (the tests' shared
  # main) gets one group property for all of them: it stays alone.
  set(_seen)
  set(_shared)
  foreach(_dir IN LISTS _dirs)
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_sources ${_target} SOURCES)
      if(NOT _sources)
        continue()
      endif()
      foreach(_source IN LISTS _sources)
        get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_dir})
        if(_path IN_LIST _seen)
          list(APPEND _shared ${_path})
        else()
          list(APPEND _seen ${_path})
        endif()
      endforeach()
    endforeach()
  endforeach()

  foreach(_dir IN LISTS _dirs)
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_type ${_target} TYPE)
      if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(_sources ${_target} SOURCES)
      if(NOT _sources)
        continue()
      endif()
      set_target_properties(${_target} PROPERTIES UNITY_BUILD_MODE GROUP)
      set(_index 0)
      foreach(_source IN LISTS _sources)
        if(NOT _source MATCHES "\\.(cpp|cxx|cc)$")
          continue()
        endif()
        get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_dir})
        if(_path IN_LIST _kestrova_unity_alone OR _path IN_LIST _shared)
          continue()
        endif()
        list(FIND _kestrova_unity_apart ${_path} _at)
        if(_at GREATER -1)
          list(GET _kestrova_unity_sets ${_at} _set)
          set(_group "${_target}_apart${_set}")
        else()
          math(EXPR _batch "${_index} / ${KESTROVA_UNITY_BATCH_SIZE}")
          math(EXPR _index "${_index} + 1")
          set(_group "${_target}_batch${_batch}")
        endif()
        set_source_files_properties(${_path} DIRECTORY ${_dir} PROPERTIES UNITY_GROUP ${_group})
      endforeach()
    endforeach()
  endforeach()
endif()
