# lr_gtest(<name> SOURCES <files...> [LIBS <targets...>] [DISPLAY] [ENV <VAR=value...>]
#          [WORKING_DIRECTORY <dir>])
# Builds a GoogleTest executable into build/tests and registers it with CTest. DISPLAY runs it on
# a private Xvfb server of its own (scripts/with-xvfb), so display tests can run in parallel.
function(lr_gtest name)
  cmake_parse_arguments(T "DISPLAY" "WORKING_DIRECTORY" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${LR_WARNINGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  if(T_DISPLAY)
    add_test(NAME ${name} COMMAND ${LR_SCRIPTS}/with-xvfb $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()

# lr_subdirs(): adds every direct subfolder of the current folder that has a CMakeLists.txt.
macro(lr_subdirs)
  file(GLOB _lr_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _lr_children)
  foreach(_lr_child IN LISTS _lr_children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_lr_child}/CMakeLists.txt)
      add_subdirectory(${_lr_child})
    endif()
  endforeach()
endmacro()
