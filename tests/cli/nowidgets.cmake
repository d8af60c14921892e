# cmake -DLDD=ldd -DPROGRAM=FILE -P nowidgets.cmake: fails when FILE needs a widget library at
# run time, directly or through another library, as the dynamic loader resolves them.
execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE libraries ERROR_VARIABLE failure
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${LDD} ${PROGRAM} failed (${result}): ${failure}")
endif()
# The list must be the program's: one that names no Qt library at all proves nothing.
if(NOT libraries MATCHES "libQt[0-9]*Core")
    message(FATAL_ERROR "${LDD} lists no Qt library for ${PROGRAM}:\n${libraries}")
endif()
# A library's name begins each line; the paths after it may hold any word.
if(libraries MATCHES "(^|\n)[ \t]*([^ \t\n]*[Ww]idgets[^ \t\n]*)")
    message(FATAL_ERROR "${PROGRAM} needs a widget library: ${CMAKE_MATCH_2}")
endif()
