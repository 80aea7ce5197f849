# The transfer plan as data; the schema tool and the checker read it too.
add_library(quarnel_transfer_plan STATIC TransferPlan.cpp)
target_include_directories(quarnel_transfer_plan PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_transfer_plan PUBLIC Qt6::Core)
