# Batched compilation (KESTROVA_UNITY_BUILD): the sources below are compiled
# alone. Each one declares file-local helpers (or opens a namespace with
# `using namespace`) under names that another source of the same library also
# declares, so the two cannot share one translation unit. Renaming the
# helpers apart takes a file off this list.
set(KESTROVA_UNITY_ALONE
  app/account/invitations.cpp
  app/account/invitations_banner.cpp
  app/account/login_screen.cpp
  app/account/password_reset.cpp
  app/account/profile_screen.cpp
  app/account/register_screen.cpp
  app/analytics/tab_operations.cpp
  app/analytics/tab_overview.cpp
  app/analytics/tab_products.cpp
  app/bouquets/bouquet_screen.cpp
  app/bouquets/bouquets_screen.cpp
  app/bouquets/generated_bouquets.cpp
  app/bouquets/listing_editor.cpp
  app/bouquets/listing_screen.cpp
  app/bouquets/listings_view.cpp
  app/bouquets/ready_bouquet.cpp
  app/bouquets/recipe_inline.cpp
  app/catalog/catalog_settings.cpp
  app/catalog/product_edit_screen.cpp
  app/catalog/product_editor.cpp
  app/catalog/product_form.cpp
  app/catalog/product_list.cpp
  app/core/currency_rates.cpp
  app/core/disk.cpp
  app/core/json_write.cpp
  app/core/offline.cpp
  app/core/store.cpp
  app/core/store_outbox.cpp
  app/core/till_data.cpp
  app/core/ui_language.cpp
  app/customers/customer_edit_screen.cpp
  app/customers/customer_screen.cpp
  app/customers/customers_list.cpp
  app/customers/customers_screen.cpp
  app/orders/order_detail_screen.cpp
  app/orders/order_edit_screen.cpp
  app/orders/order_rules.cpp
  app/orders/orders_calendar.cpp
  app/orders/orders_kanban.cpp
  app/orders/orders_screen.cpp
  app/orders/orders_widgets.cpp
  app/purchasing/purchase_screen.cpp
  app/purchasing/purchases_screen.cpp
  app/purchasing/supplier_model.cpp
  app/purchasing/supplier_payment.cpp
  app/purchasing/supplier_screen.cpp
  app/purchasing/suppliers_screen.cpp
  app/reports/ai_insights_pc.cpp
  app/reports/dashboard_screen.cpp
  app/reports/reports_rules.cpp
  app/reports/reports_screen.cpp
  app/sales/expense_form.cpp
  app/sales/expenses_screen.cpp
  app/sales/return_dialogs.cpp
  app/sales/sale_detail_screen.cpp
  app/sales/sale_return_page.cpp
  app/sales/sale_rules.cpp
  app/sales/sales_screen.cpp
  app/sales/shift_screen.cpp
  app/sales/shifts_list.cpp
  app/sales/shifts_screen.cpp
  app/settings/settings_people.cpp
  app/settings/settings_shop.cpp
  app/settings/settings_storefront.cpp
  app/shell/notification_bell.cpp
  app/stock/stocktake_screen.cpp
  app/stock/stocktakes_screen.cpp
  app/stock/transfer_tab.cpp
  app/till/cart_json.cpp
  app/till/customer_picker.cpp
  app/till/held_dialog.cpp
  app/till/held_page.cpp
  app/till/held_sales.cpp
  app/till/payment_sheet.cpp
  app/till/printer_settings_screen.cpp
  app/till/receipt.cpp
  app/till/receipt_panel.cpp
  app/till/sale_done.cpp
  app/till/till_catalog.cpp
  app/till/till_checkout.cpp
  app/till/till_dialogs.cpp
  app/till/till_rules.cpp
  app/till/till_screen.cpp
  tests/account/test_profile.cpp
  tests/account/test_sign_in.cpp
  tests/bouquets/test_ready_bouquet.cpp
  tests/catalog/test_catalog_rules.cpp
  tests/catalog/test_catalog_screens.cpp
  tests/catalog/test_product_editor.cpp
  tests/catalog/test_product_form.cpp
  tests/core/test_bouquet_assembly.cpp
  tests/core/test_catalog_document.cpp
  tests/core/test_item.cpp
  tests/core/test_offline_rules.cpp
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
  tests/sales/test_sale_rules.cpp
  tests/sales/test_sale_writes.cpp
  tests/sales/test_shift_figures.cpp
  tests/sales/test_shift_loads.cpp
  tests/sales/test_shift_screens.cpp
  tests/settings/test_settings_screens.cpp
  tests/stock/test_stock_rules.cpp
  tests/stock/test_stock_screens.cpp
  tests/stock/test_stocktakes.cpp
  tests/support/dev_server/dev_bouquets.cpp
  tests/support/dev_server/dev_catalog.cpp
  tests/support/dev_server/dev_customers.cpp
  tests/support/dev_server/dev_held.cpp
  tests/support/dev_server/dev_orders.cpp
  tests/support/dev_server/dev_purchasing.cpp
  tests/support/dev_server/dev_reports.cpp
  tests/support/dev_server/dev_sales.cpp
  tests/support/dev_server/dev_settings.cpp
  tests/support/dev_server/dev_shifts.cpp
  tests/support/dev_server/dev_stock.cpp
  tests/till/test_held_screens.cpp
  tests/till/test_payment.cpp
  tests/till/test_receipt.cpp
  tests/till/test_sale_done.cpp
  tests/till/test_till_pickers.cpp
  tests/till/test_till_pictures.cpp
  tests/till/test_till_screen.cpp
)

if(KESTROVA_UNITY_BUILD)
  # Source properties belong to the folder that made the target: set them in
  # every folder that makes one.
  set(_kestrova_unity_dirs ${PROJECT_SOURCE_DIR})
  set(_kestrova_unity_todo ${PROJECT_SOURCE_DIR})
  while(_kestrova_unity_todo)
    list(POP_FRONT _kestrova_unity_todo _dir)
    get_property(_subdirs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _kestrova_unity_dirs ${_subdirs})
    list(APPEND _kestrova_unity_todo ${_subdirs})
  endwhile()
  set(_kestrova_unity_files)
  foreach(_file IN LISTS KESTROVA_UNITY_ALONE)
    list(APPEND _kestrova_unity_files ${PROJECT_SOURCE_DIR}/${_file})
  endforeach()
  if(_kestrova_unity_files)
    set_source_files_properties(${_kestrova_unity_files}
      DIRECTORY ${_kestrova_unity_dirs}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endif()
