# The query text's history alone.
quarnel_add_test(NAME tst_TSqlHistory LABELS console
  SOURCES tst_TSqlHistory.cpp
  LIBS quarnel_console_history)
