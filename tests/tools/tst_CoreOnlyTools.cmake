# cmake -DBINARIES="<file>;<file>" -P tst_CoreOnlyTools.cmake
# Fails when a headless tool loads Qt's window libraries, or when ldd
# cannot tell what it loads.
foreach(binary ${BINARIES})
  execute_process(COMMAND ldd ${binary} RESULT_VARIABLE status OUTPUT_VARIABLE libraries ERROR_VARIABLE problem)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${binary}: ${problem}")
  endif()
  if(NOT libraries MATCHES "libQt6Core\\.so")
    message(FATAL_ERROR "${binary}: no libQt6Core in its libraries, so ldd did not list them:\n${libraries}")
  endif()
  string(REGEX MATCHALL "libQt6(Widgets|Gui)[^ \t\n]*" windowed "${libraries}")
  list(REMOVE_DUPLICATES windowed)
  if(windowed)
    message(FATAL_ERROR "${binary} loads ${windowed}")
  endif()
  message(STATUS "${binary}: Qt Core only")
endforeach()
