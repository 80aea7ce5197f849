# Tests of the XLS and .xlsx writers; the export window's test shares their helpers.
add_library(quarnel_xls_test_support STATIC XlsTestSupport.cpp XlsTestSupport.h)
target_link_libraries(quarnel_xls_test_support PUBLIC quarnel_console_xls Qt6::Test)

quarnel_add_test(NAME tst_TdxDBGridExportExcel LABELS xls
  SOURCES tst_TdxDBGridExportExcel.cpp
  LIBS quarnel_console_xls quarnel_xls_test_support)

quarnel_add_test(NAME tst_TdxDBGridExportExcelReaders LABELS xls
  SOURCES tst_TdxDBGridExportExcelReaders.cpp
  LIBS quarnel_console_xls quarnel_xls_test_support)

quarnel_add_test(NAME tst_TdxDBGridExportXlsx LABELS xls
  SOURCES tst_TdxDBGridExportXlsx.cpp
  LIBS quarnel_console_xls quarnel_xls_test_support)
