# The plan runner and the transfer window: target quarnel_transfer. The window
# runs the transfer through quarnel_transfer_session and verifies it with the
# transfer checker of tools/vostrel-db.
add_library(quarnel_transfer STATIC
  RunTransferPlan.cpp FExportDB.cpp TProgressLine.cpp TStepErrorTally.cpp TVerificationTab.cpp)
target_include_directories(quarnel_transfer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_transfer PUBLIC
  quarnel_transfer_engine quarnel_transfer_plan quarnel_startup quarnel_ui Qt6::Widgets
  quarnel_transfer_session vostrel_check)
