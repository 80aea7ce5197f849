# the query export window and the XLS writer: target quarnel_console_export
