# The transfer plan as data, and which of its steps a run takes; the schema
# tool and the check after a run read it too.
add_library(quarnel_transfer_plan STATIC TransferPlan.cpp TransferSteps.cpp)
target_include_directories(quarnel_transfer_plan PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarnel_transfer_plan PUBLIC Qt6::Core)
