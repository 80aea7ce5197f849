# the query text's history and colouring, alone and in the console window
quarnel_add_test(NAME tst_TSqlHistory LABELS console
  SOURCES tst_TSqlHistory.cpp
  LIBS quarnel_console_history)
quarnel_add_test(NAME tst_TSqlHighlighter LABELS console WINDOW
  SOURCES tst_TSqlHighlighter.cpp
  LIBS quarnel_console_highlighter)
quarnel_add_test(NAME tst_FMainQueryText LABELS console WINDOW
  SOURCES tst_FMainQueryText.cpp
  LIBS quarnel_console_window quarnel_console_history quarnel_console_highlighter)
