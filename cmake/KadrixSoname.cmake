# SPDX-License-Identifier: GPL-3.0-or-later
# kadrix_soname(OUT PATH): the name a program linked with the shared library
# at PATH records for it (its SONAME), for a library that Kadrix opens itself
# when it first needs it instead of linking it.
function(kadrix_soname out path)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${path} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dump MATCHES "SONAME +([^ \r\n]+)")
    message(FATAL_ERROR "${path} records no SONAME to open it by")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
