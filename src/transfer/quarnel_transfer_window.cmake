# The transfer window (FExportDB). It runs the transfer through
# quarnel_transfer_session and checks it with quarnel_transfer_verify.
add_library(quarnel_transfer_window STATIC
  FExportDB.cpp TProgressLine.cpp TVerificationTab.cpp)
target_include_directories(quarnel_transfer_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_transfer_window PUBLIC
  quarnel_transfer_session quarnel_startup quarnel_ui Qt6::Widgets quarnel_transfer_verify
  quarnel_transfer_report)
