# Adds every listed subfolder that has a CMakeLists.txt, so folders can be filled one by one.
function(lumavesper_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# lumavesper_add_test(NAME SOURCES ... LIBS ... [CORE] [GUI] [TIMEOUT s])
# CORE: a test of the non-UI libraries; it also runs in the sanitizer build (label "core").
# GUI: needs a display (label "gui"); scripts/test provides Xvfb.
function(lumavesper_add_test name)
  cmake_parse_arguments(T "CORE;GUI" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LUMAVESPER_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LUMAVESPER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(labels)
  if(T_CORE)
    list(APPEND labels core)
  endif()
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${T_ENV}")
endfunction()

# lumavesper_add_bench(NAME SOURCES ... LIBS ...): a benchmark program that bench/run runs. It
# prints each figure on a line "name: ratio R (goal ...)".
function(lumavesper_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE
    LUMAVESPER_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LUMAVESPER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
