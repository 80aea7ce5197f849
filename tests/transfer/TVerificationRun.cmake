# The check after a run, table by table, as the transfer window walks it.
quarnel_add_test(NAME tst_TVerificationRun LABELS transfer
  SOURCES tst_TVerificationRun.cpp
  LIBS quarnel_transfer_verify quarnel_transfer_plan vostrel_test_support)
