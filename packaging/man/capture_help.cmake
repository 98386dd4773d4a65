# cmake -DPROGRAM=path [-DARGS=a;b] -DOUTPUT=file -P capture_help.cmake
# Writes what the program prints as its help into OUTPUT; fails when it does not exit 0, so
# that a manual page is never made from an error message.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} ${ARGS}
  OUTPUT_VARIABLE help
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} gave no help (exit ${status}): ${errors}")
endif()
file(WRITE "${OUTPUT}" "${help}")
