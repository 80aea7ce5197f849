# The check after a transfer: against copies made by a small copier of the
# tools' tests, and against real runs of the session on database shapes.
quarnel_add_test(NAME tst_TTransferCheck LABELS transfer
  SOURCES tst_TTransferCheck.cpp
  LIBS quarnel_transfer_verify quarnel_transfer_session vostrel_test_support)

# The check after a run, table by table, as the transfer window walks it.
quarnel_add_test(NAME tst_TVerificationRun LABELS transfer
  SOURCES tst_TVerificationRun.cpp
  LIBS quarnel_transfer_verify quarnel_transfer_plan vostrel_test_support)
