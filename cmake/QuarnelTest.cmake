# quarnel_add_test(NAME <name> LABELS <labels...> SOURCES <files...> LIBS <targets...> [WINDOW] [CLUSTER])
# One Qt Test executable registered with CTest. WINDOW tests run offscreen.
# CLUSTER tests use the test Galera cluster, whose nodes one of them kills
# and revives: CTest runs no two of them at once.
# Every test knows the build folder and the facts files of the test server
# and the test cluster.
function(quarnel_add_test)
  cmake_parse_arguments(T "WINDOW;CLUSTER" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test quarnel_test_support ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "QUARNEL_BUILD_DIR=${CMAKE_BINARY_DIR}"
          "QUARNEL_TEST_DB_FACTS=${CMAKE_BINARY_DIR}/test-db/facts.env"
          "QUARNEL_TEST_CLUSTER_FACTS=${CMAKE_BINARY_DIR}/test-cluster/facts.env"
          "QUARNEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(T_WINDOW)
    # Windows keep their size and place in the state folder: never the user's own.
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${T_NAME}")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_CLUSTER)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK test-cluster)
  endif()
endfunction()
