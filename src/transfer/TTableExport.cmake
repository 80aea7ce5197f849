# The copy engine with its value rules: target quarnel_transfer_engine.
# Qt Widgets only for the default message box of a failed row.
add_library(quarnel_transfer_engine STATIC TTableExport.cpp TValueRules.cpp)
# TStrings.h is header-only: the engine writes into line sinks without linking the window library.
target_include_directories(quarnel_transfer_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/platform/ui)
target_link_libraries(quarnel_transfer_engine
  PUBLIC quarnel_db quarnel_memdata Qt6::Core
  PRIVATE Qt6::Widgets)
