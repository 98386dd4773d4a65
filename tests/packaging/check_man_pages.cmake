# cmake -DPAGES=a.1;b.1 -P check_man_pages.cmake
# Each page is set by groff with every warning on: any message fails, as lintian would.
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is not installed (Debian package groff-base)")
endif()
foreach(page IN LISTS PAGES)
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "${page} was not made")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${GROFF} -man -Tutf8 -ww -z "${page}"
    ERROR_VARIABLE complaints
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "${page}: ${complaints}")
  endif()
endforeach()
