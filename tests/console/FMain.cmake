# tests of the console window
quarnel_add_test(NAME tst_FMain LABELS console WINDOW
  SOURCES tst_FMain.cpp
  LIBS quarnel_console_window)
