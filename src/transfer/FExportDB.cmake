# the transfer plan and the transfer window: target quarnel_transfer
