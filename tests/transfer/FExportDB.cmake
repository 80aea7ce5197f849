# tests of the plan and the window
