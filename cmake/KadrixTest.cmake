# SPDX-License-Identifier: GPL-3.0-or-later
# kadrix_add_test(NAME <name> SOURCES <files...> LIBS <targets...>
#                 [KIND unit|integration|gui|browser|e2e] [TIMEOUT <s>]
#                 [NO_SANITIZERS] [SESSION_BUS] [XVFB_SCREEN WxHxD] [LABELS ...])
# kadrix_add_test(NAME <name> SCRIPT <file.sh> [KIND ...] ...)   a bash test
#
# One place that knows how a Kadrix test is built and run: GoogleTest main,
# shared settings, the offscreen platform for widget tests and Xvfb for tests
# that need a real window or the browser engine.
#
# Each test is labelled with its kind. The label "nosanitizers" marks a test
# that the asan preset leaves out: one that starts the browser engine, which
# is not built with the sanitizers (kinds browser and e2e always do; a gui test
# says NO_SANITIZERS when it does), or one the sanitizers have no use for.
#
# XVFB_SCREEN gives a browser or e2e test's virtual X server another size
# than 1280x1024x24 (two monitors side by side need a wider one).
#
# SESSION_BUS runs the test on a private session bus of its own
# (dbus-run-session), where it may own desktop names such as the screen
# saver's. End-to-end tests always have one, as a login does: without it,
# D-Bus clients on a desktop's machine would start buses of their own.
function(kadrix_add_test)
  cmake_parse_arguments(T "NO_SANITIZERS;SESSION_BUS" "NAME;KIND;TIMEOUT;SCRIPT;XVFB_SCREEN" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT T_KIND)
    set(T_KIND unit)
  endif()
  if(NOT T_XVFB_SCREEN)
    set(T_XVFB_SCREEN 1280x1024x24)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_SCRIPT)
    set(command bash ${CMAKE_CURRENT_SOURCE_DIR}/${T_SCRIPT})
  else()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE kadrix_common GTest::gtest GTest::gmock ${T_LIBS})
    if(NOT "GTest::gmock_main" IN_LIST T_LIBS AND NOT "kadrix_gui_test_main" IN_LIST T_LIBS)
      target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    endif()
    set(command $<TARGET_FILE:${T_NAME}>)
  endif()
  set(env "KADRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "KADRIX_BINARY_DIR=${PROJECT_BINARY_DIR}"
          "KADRIX_BIN=$<TARGET_FILE:kadrix>" "KADRIX_SITES_BIN=$<TARGET_FILE:kadrix-sites>"
          "KADRIX_XCLOSE_BIN=$<TARGET_FILE:xclose>" "KADRIX_E2E_LAYOUT_BIN=$<TARGET_FILE:e2e_layout>"
          "KADRIX_STANDIN_DESKTOP_BIN=$<TARGET_FILE:standin_desktop>" "KADRIX_DRAG_SOURCE_BIN=$<TARGET_FILE:dragsource>"
          "QT_OPENGL=software" ${T_ENV})
  if(T_KIND STREQUAL "gui")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  elseif(T_KIND STREQUAL "browser" OR T_KIND STREQUAL "e2e")
    find_program(XVFB_RUN xvfb-run REQUIRED)
    set(command ${XVFB_RUN} -a -s "-screen 0 ${T_XVFB_SCREEN}" ${command})
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  endif()
  if(T_NO_SANITIZERS OR T_KIND STREQUAL "browser" OR T_KIND STREQUAL "e2e")
    list(APPEND T_LABELS nosanitizers)
  endif()
  if(T_SESSION_BUS OR T_KIND STREQUAL "e2e")
    find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
    set(command ${DBUS_RUN_SESSION} --dbus-daemon=${PROJECT_SOURCE_DIR}/tests/support/busdaemon.sh -- ${command})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_KIND};${T_LABELS}")
  if(T_KIND STREQUAL "e2e")
    # The binary talks to the sites on their built-in ports: one at a time.
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK kadrix_site_ports)
  endif()
endfunction()
