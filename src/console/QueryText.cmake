# What helps with the query text: its history per database (Qt Core only)
# and its SQL colouring (Qt Gui).
add_library(quarnel_console_history STATIC TSqlHistory.cpp TSqlHistory.h)
# Of the start-up code only the connection's description (procAdmin.h), a header alone.
target_include_directories(quarnel_console_history PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/startup)
target_link_libraries(quarnel_console_history PUBLIC Qt6::Core quarnel_shell)

add_library(quarnel_console_highlighter STATIC TSqlHighlighter.cpp TSqlHighlighter.h)
target_include_directories(quarnel_console_highlighter PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_console_highlighter PUBLIC Qt6::Gui)
