# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the DarkMetro skin folder into ${CMAKE_BINARY_DIR}/demo/DarkMetro.asz,
# the zip form of the same skin, with the files at the top of the archive.
# Target: darkmetro_skin. Include it from any directory that needs the archive.
include_guard(GLOBAL)

set(KADRIX_DARKMETRO_DIR ${CMAKE_CURRENT_LIST_DIR}/../demo/DarkMetro)
cmake_path(NORMAL_PATH KADRIX_DARKMETRO_DIR)
set(KADRIX_DARKMETRO_FILES Options.dat icon.png)
set(KADRIX_DARKMETRO_ASZ ${CMAKE_BINARY_DIR}/demo/DarkMetro.asz)

list(TRANSFORM KADRIX_DARKMETRO_FILES PREPEND ${KADRIX_DARKMETRO_DIR}/ OUTPUT_VARIABLE _darkmetro_inputs)
add_custom_command(
  OUTPUT ${KADRIX_DARKMETRO_ASZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/demo
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KADRIX_DARKMETRO_ASZ}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${KADRIX_DARKMETRO_ASZ} --format=zip ${KADRIX_DARKMETRO_FILES}
  WORKING_DIRECTORY ${KADRIX_DARKMETRO_DIR}
  DEPENDS ${_darkmetro_inputs}
  COMMENT "Packing the DarkMetro skin"
  VERBATIM)
add_custom_target(darkmetro_skin ALL DEPENDS ${KADRIX_DARKMETRO_ASZ})
