# The check after a transfer: against copies made by a small copier of the
# tools' tests, and against real runs of the session on database shapes.
quarnel_add_test(NAME tst_TTransferCheck LABELS transfer
  SOURCES tst_TTransferCheck.cpp
  LIBS quarnel_transfer_verify quarnel_transfer_session vostrel_test_support)
