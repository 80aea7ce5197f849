# The query text's SQL colouring (Qt Gui).
add_library(quarnel_console_highlighter STATIC TSqlHighlighter.cpp TSqlHighlighter.h)
target_include_directories(quarnel_console_highlighter PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_console_highlighter PUBLIC Qt6::Gui)
