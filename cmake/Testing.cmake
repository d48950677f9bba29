# vt_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI] [SERIAL] [TIMEOUT seconds] [LABELS l1 l2])
# One GoogleTest program; each of its tests becomes a CTest test. GUI programs need a display
# (the test command runs CTest under xvfb-run); leak checks are off for them, as the toolkit
# keeps its caches until exit. SERIAL tests run while no other test runs (they drive the real pointer).
function(vt_add_gtest name)
  cmake_parse_arguments(T "GUI;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/src)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(T_GUI)
    list(APPEND T_LABELS gui)
    if(VT_SANITIZE)
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/asan_gui_options.cpp)
    endif()
  endif()
  # Test discovery passes one ENVIRONMENT value only: the source folder. The test command exports the
  # display settings (WEBKIT_DISABLE_COMPOSITING_MODE and the like) for every test.
  set(env "VT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}" RUN_SERIAL ${serial})
endfunction()
