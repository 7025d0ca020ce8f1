# lr_gtest(<name> SOURCES <files...> [LIBS <targets...>] [DISPLAY | E2E | SLOW]
#          [ENV <VAR=value...>] [WORKING_DIRECTORY <dir>])
# Builds a GoogleTest executable into build/tests and registers it with CTest. DISPLAY runs it on
# a private Xvfb server of its own (scripts/with-xvfb), so display tests can run in parallel; E2E
# is a display test that drives the real program. Each test gets one label: unit (no display),
# slow (no display, but plays sound in real time or runs a sanitised corpus), display or e2e, so
# `ctest -L unit` runs the quick ones alone.
function(lr_gtest name)
  cmake_parse_arguments(T "DISPLAY;E2E;SLOW" "WORKING_DIRECTORY" "SOURCES;LIBS;ENV" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lr_gtest(${name}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${LR_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  if(T_DISPLAY OR T_E2E)
    add_test(NAME ${name} COMMAND ${LR_SCRIPTS}/with-xvfb $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  if(T_E2E)
    set_tests_properties(${name} PROPERTIES LABELS e2e)
  elseif(T_DISPLAY)
    set_tests_properties(${name} PROPERTIES LABELS display)
  elseif(T_SLOW)
    set_tests_properties(${name} PROPERTIES LABELS slow)
  else()
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()
