# The check after a transfer: against real runs of the session, copies broken
# on purpose by the tools' tests' copier, and database shapes.
quarnel_add_test(NAME tst_TTransferCheck LABELS transfer
  SOURCES tst_TTransferCheck.cpp
  LIBS quarnel_transfer_verify quarnel_session_test_support vostrel_test_support)
