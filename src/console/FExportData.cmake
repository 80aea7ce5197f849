# The query export window and the grid's XLS and .xlsx writers.
# quarnel_console_xls: the writers alone, free of windows (Qt Gui for colours and fonts).
add_library(quarnel_console_xls STATIC
  EExportError.h
  TAnsiCodePage.cpp TAnsiCodePage.h
  TBiffStream.cpp TBiffStream.h
  TExcelSheet.h
  TdxDBGridExportExcel.cpp TdxDBGridExportExcel.h
  TdxDBGridExportXlsx.cpp TdxDBGridExportXlsx.h
)
target_include_directories(quarnel_console_xls PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_console_xls PUBLIC Qt6::Gui quarnel_db PRIVATE PkgConfig::XLSXWRITER)

# quarnel_export_window: the window, its grid and the grid's side of the writer.
add_library(quarnel_export_window STATIC
  FExportData.cpp FExportData.h
  TdxDBGrid.cpp TdxDBGrid.h
  TdxDBGridSheet.cpp TdxDBGridSheet.h
)
target_include_directories(quarnel_export_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_export_window PUBLIC quarnel_console_xls quarnel_ui quarnel_startup)
