# the SQL console window: target quarnel_console
