# The query text's history per database (Qt Core only).
add_library(quarnel_console_history STATIC TSqlHistory.cpp TSqlHistory.h)
# Of the start-up code only the connection's description (procAdmin.h), a header alone.
target_include_directories(quarnel_console_history PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/startup)
target_link_libraries(quarnel_console_history PUBLIC Qt6::Core quarnel_shell)
