# The query export window, its grid and the grid's side of the writers.
add_library(quarnel_export_window STATIC
  FExportData.cpp FExportData.h
  TdxDBGrid.cpp TdxDBGrid.h
  TdxDBGridSheet.cpp TdxDBGridSheet.h
)
target_include_directories(quarnel_export_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_export_window PUBLIC quarnel_console_xls quarnel_ui quarnel_startup)
