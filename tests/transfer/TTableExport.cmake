# tests of the copy engine
