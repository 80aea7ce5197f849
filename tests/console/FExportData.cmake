# tests of the export window and the XLS writer
