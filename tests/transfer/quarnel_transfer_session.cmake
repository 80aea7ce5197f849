# The progress model, the transfer run without a window, and quarnel-transfer
# end to end (the real executable on databases made by vostrel-db).
quarnel_add_test(NAME tst_TTransferProgress LABELS transfer
  SOURCES tst_TTransferProgress.cpp
  LIBS quarnel_transfer_session)

# The texts of a run and its error tally, over events told by hand.
quarnel_add_test(NAME tst_TTransferTexts LABELS transfer
  SOURCES tst_TTransferTexts.cpp
  LIBS quarnel_transfer_session)

quarnel_add_test(NAME tst_TTransferSession LABELS transfer
  SOURCES tst_TTransferSession.cpp
  LIBS quarnel_transfer_session vostrel_test_support quarnel_transfer_verify quarnel_startup_core quarnel_plan_test_support)

quarnel_add_test(NAME tst_QuarnelTransfer LABELS transfer CLUSTER
  SOURCES tst_QuarnelTransfer.cpp TCommitDroppingProxy.cpp
  LIBS vostrel_data quarnel_db quarnel_transfer_engine quarnel_transfer_session)
add_dependencies(tst_QuarnelTransfer quarnel-transfer vostrel-db)

# Whether two open connections reach one database, on real files and the test server.
quarnel_add_test(NAME tst_TDatabaseIdentity LABELS transfer CLUSTER
  SOURCES tst_TDatabaseIdentity.cpp
  LIBS quarnel_transfer_session)

# A Galera node's write-set limits and the streaming of a run, on the test cluster.
quarnel_add_test(NAME tst_TClusterWriteSet LABELS transfer CLUSTER
  SOURCES tst_TClusterWriteSet.cpp
  LIBS quarnel_transfer_session)

quarnel_add_test(NAME tst_FullDiskTransfer LABELS transfer
  SOURCES tst_FullDiskTransfer.cpp
  LIBS quarnel_transfer_session vostrel_test_support quarnel_startup_core quarnel_plan_test_support)

quarnel_add_test(NAME tst_TConnectionDescription LABELS transfer
  SOURCES tst_TConnectionDescription.cpp
          ${PROJECT_SOURCE_DIR}/src/transfer/headless/TConnectionDescription.cpp
          ${PROJECT_SOURCE_DIR}/src/transfer/headless/TSecretInput.cpp
  LIBS quarnel_startup_core)
target_include_directories(tst_TConnectionDescription PRIVATE ${PROJECT_SOURCE_DIR}/src/transfer/headless)

# The saved report of a run, written to real files and read back.
quarnel_add_test(NAME tst_TTransferReport LABELS transfer
  SOURCES tst_TTransferReport.cpp
  LIBS quarnel_transfer_report quarnel_test_support)

# Every statement a whole run sends to SQLite, and in batches to MariaDB, against the trace recorded for it.
quarnel_add_test(NAME tst_TransferStatements LABELS transfer db
  SOURCES tst_TransferStatements.cpp
  LIBS quarnel_session_test_support vostrel_test_support quarnel_startup_core PkgConfig::SQLITE3)

# quarnel-transfer from a MariaDB source with fractional numbers, under a Russian locale and under C.
quarnel_add_test(NAME tst_NumericLocale LABELS transfer db
  SOURCES tst_NumericLocale.cpp
  LIBS Qt6::Core)
add_dependencies(tst_NumericLocale quarnel-transfer vostrel-db)

# A batched run into MariaDB against the same run row by row, from SQLite and MariaDB sources.
quarnel_add_test(NAME tst_BatchedTransfer LABELS transfer db
  SOURCES tst_BatchedTransfer.cpp
  LIBS quarnel_session_test_support vostrel_test_support quarnel_startup_core)
