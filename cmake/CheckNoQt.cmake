# cmake -DPROGRAM=<executable> -P CheckNoQt.cmake: fails when the program would load a Qt library,
# directly or through another library, as the dynamic loader resolves it.
find_program(LDD ldd REQUIRED)
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE loads RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "libQt[^ \t\n]*" qt "${loads}")
if(qt)
  list(REMOVE_DUPLICATES qt)
  message(FATAL_ERROR "${PROGRAM} loads Qt (${qt}); it must link no module that needs Qt")
endif()
