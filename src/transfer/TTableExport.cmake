# the copy engine and its value rules: target quarnel_transfer_engine
