# The on-demand QML modules of the app's folder (see lumavesper_add_on_demand_module).
set(LUMAVESPER_QML_DIR ${LUMAVESPER_APP_DIR}/qml)

# lumavesper_add_test(NAME SOURCES ... LIBS ... [CORE] [GUI] [NO_SESSION] [TIMEOUT s] [ENV ...])
# CORE: a test of the non-UI libraries; it also runs in the sanitizer build (label "core").
# GUI: a test of what a window shows (label "gui"). Tests that are not CORE get a display too.
# Every test runs in a throwaway desktop session of its own (scripts/with-session: private bus,
# unlocked keyring, runtime folder, HOME and, unless CORE only, an Xvfb display), so tests that
# share the one keychain item or count change signals can run in parallel. NO_SESSION: run the
# test as it is, for tests of what happens without a session.
function(lumavesper_add_test name)
  cmake_parse_arguments(T "CORE;GUI;NO_SESSION" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LUMAVESPER_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LUMAVESPER_QML_DIR="${LUMAVESPER_QML_DIR}"
    LUMAVESPER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  lumavesper_run_test(${name} ${name} ${ARGN})
endfunction()

# lumavesper_run_test(NAME TARGET [CORE] [GUI] [WAYLAND] [NO_SESSION] [TIMEOUT s] [ENV ...]): one
# more run of an existing test program, for instance under other settings. WAYLAND: on a headless
# Wayland compositor instead of Xvfb (label "wayland").
function(lumavesper_run_test name target)
  cmake_parse_arguments(T "CORE;GUI;WAYLAND;NO_SESSION" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(T_WAYLAND)
    list(APPEND T_ENV LUMAVESPER_DISPLAY=wayland)
  endif()
  # Only tests of the non-UI code go without a display.
  set(display_env LUMAVESPER_NO_DISPLAY=0)
  if(T_CORE AND NOT T_GUI)
    set(display_env LUMAVESPER_NO_DISPLAY=1)
  endif()
  if(T_NO_SESSION)
    add_test(NAME ${name} COMMAND ${target})
  else()
    add_test(NAME ${name}
      COMMAND env -u LUMAVESPER_IN_SESSION ${display_env}
              ${PROJECT_SOURCE_DIR}/scripts/with-session $<TARGET_FILE:${target}>)
  endif()
  set(labels)
  if(T_CORE)
    list(APPEND labels core)
  endif()
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  if(T_WAYLAND)
    list(APPEND labels wayland)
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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    LUMAVESPER_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    LUMAVESPER_QML_DIR="${LUMAVESPER_QML_DIR}"
    LUMAVESPER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# lumavesper_add_on_demand_module(TARGET URI uri [SOURCES ...] [QML_FILES ...] [IMPORTS ...]
# [LIBS ...]): a QML module built as one shared library in the app's folder
# (lib/lumavesper/qml/<uri as path>), which the QML engine loads the first time a screen imports
# it, so that what it links (Qt WebEngine, Qt Multimedia) costs nothing at start-up. The library
# is also its plug-in: tests link it directly. The app finds it through onDemandModulesFolder().
function(lumavesper_add_on_demand_module target)
  cmake_parse_arguments(M "" "URI" "SOURCES;QML_FILES;IMPORTS;LIBS" ${ARGN})
  string(REPLACE "." "/" path ${M_URI})
  qt_add_library(${target} SHARED)
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    PLUGIN_TARGET ${target}
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${LUMAVESPER_QML_DIR}/${path}
    IMPORT_PATH ${LUMAVESPER_QML_DIR}
    SOURCES ${M_SOURCES}
    QML_FILES ${M_QML_FILES}
    IMPORTS ${M_IMPORTS})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${LUMAVESPER_QML_DIR}/${path}
    # Only system libraries are linked: no run path, in the build tree as installed.
    SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_LIBS})
  install(TARGETS ${target} LIBRARY DESTINATION lib/lumavesper/qml/${path})
endfunction()

# lumavesper_check_extension_origins(TEXT): stops the configure step unless every comma-separated
# origin is exactly what Chromium matches, chrome-extension:// with an extension id (32 letters a
# to p) and a slash; any other value could never match, and Chromium-family users could never
# connect. Empty is fine: no Chromium-family extension is allowed.
function(lumavesper_check_extension_origins text)
  string(REPEAT "[a-p]" 32 id)
  string(REPLACE "," ";" origins "${text}")
  foreach(origin IN LISTS origins)
    string(STRIP "${origin}" origin)
    if(origin STREQUAL "")
      continue()
    endif()
    if(NOT origin MATCHES "^chrome-extension://${id}/$")
      message(FATAL_ERROR "LUMAVESPER_EXTENSION_ORIGINS: \"${origin}\" is not chrome-extension:// followed "
        "by an extension id (32 letters a to p) and a slash")
    endif()
  endforeach()
endfunction()
