# tests of the console window
