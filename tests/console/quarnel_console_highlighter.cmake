# The query text's colouring alone.
quarnel_add_test(NAME tst_TSqlHighlighter LABELS console WINDOW
  SOURCES tst_TSqlHighlighter.cpp
  LIBS quarnel_console_highlighter)
