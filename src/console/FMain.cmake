# the SQL console window: target quarnel_console
add_library(quarnel_console STATIC FMain.cpp FMain.h)
target_include_directories(quarnel_console PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_console PUBLIC quarnel_ui quarnel_startup quarnel_console_export quarnel_transfer
  PRIVATE quarnel_console_history quarnel_console_highlighter)
