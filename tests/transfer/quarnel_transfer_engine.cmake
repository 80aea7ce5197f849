# Tests of the copy engine and its value rules, on SQLite files and the test MariaDB server.
add_library(quarnel_engine_fixture STATIC TEngineFixture.cpp)
target_link_libraries(quarnel_engine_fixture PUBLIC quarnel_transfer_engine quarnel_test_support Qt6::Test)

quarnel_add_test(NAME tst_TTableExport LABELS transfer CLUSTER
  SOURCES tst_TTableExport.cpp
  LIBS quarnel_engine_fixture)
quarnel_add_test(NAME tst_TTableExportRules LABELS transfer
  SOURCES tst_TTableExportRules.cpp
  LIBS quarnel_engine_fixture)
quarnel_add_test(NAME tst_TValueRules LABELS transfer
  SOURCES tst_TValueRules.cpp
  LIBS quarnel_value_rules)
quarnel_add_test(NAME tst_TEventsAtHumanRate LABELS transfer
  SOURCES tst_TEventsAtHumanRate.cpp
  LIBS quarnel_transfer_engine)
