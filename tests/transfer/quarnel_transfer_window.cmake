# Tests of the transfer plan runner and the transfer window.

quarnel_add_test(NAME tst_RunTransferPlan LABELS transfer
  SOURCES tst_RunTransferPlan.cpp
  LIBS quarnel_transfer_session quarnel_vostrel_test_support quarnel_transfer_plan)

# The window chooses its destination through the real start-up library.
add_library(quarnel_modal_driver STATIC TModalDriver.cpp)
target_link_libraries(quarnel_modal_driver PUBLIC Qt6::Widgets Qt6::Test)

quarnel_add_test(NAME tst_FExportDB LABELS transfer WINDOW
  SOURCES tst_FExportDB.cpp
  LIBS quarnel_transfer_window quarnel_vostrel_test_support quarnel_baselist_test_support quarnel_transfer_plan quarnel_modal_driver portvane_dialogs quarnel_window_test_support)
add_dependencies(tst_FExportDB Portvane)

# From the console's button to a destination judged by the transfer checker,
# on generated databases, for the four pairs of SQLite and MariaDB.
quarnel_add_test(NAME tst_FExportDBEndToEnd LABELS transfer WINDOW CLUSTER
  SOURCES tst_FExportDBEndToEnd.cpp TCommitDroppingProxy.cpp
  LIBS quarnel_console_window quarnel_transfer_window quarnel_modal_driver portvane_dialogs quarnel_transfer_verify
    quarnel_session_test_support)
add_dependencies(tst_FExportDBEndToEnd Portvane vostrel-db)
