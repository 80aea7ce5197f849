# The check after a transfer: against real runs of the session, copies broken
# on purpose by the tools' tests' copier, and database shapes.
quarnel_add_test(NAME tst_TTransferCheck LABELS transfer
  SOURCES tst_TTransferCheck.cpp
  LIBS quarnel_transfer_verify quarnel_session_test_support vostrel_test_support)

# The check after a run, table by table, as the transfer window walks it.
quarnel_add_test(NAME tst_TVerificationRun LABELS transfer
  SOURCES tst_TVerificationRun.cpp
  LIBS quarnel_transfer_verify quarnel_transfer_plan vostrel_test_support)
