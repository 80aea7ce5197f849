# The plan runner and the transfer window: target quarnel_transfer.
add_library(quarnel_transfer STATIC RunTransferPlan.cpp FExportDB.cpp)
target_include_directories(quarnel_transfer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_transfer PUBLIC
  quarnel_transfer_engine quarnel_transfer_plan quarnel_startup quarnel_ui Qt6::Widgets)
