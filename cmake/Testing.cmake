# vt_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI] [SERIAL] [TIMEOUT seconds] [LABELS l1 l2])
# One GoogleTest program; each of its tests becomes a CTest test. The program sees the headers of what it links
# (see cmake/Headers.cmake) and those of tests/; VT_SOURCE_DIR names the source tree for its fixtures and
# scripts, so that the program also runs by itself, outside CTest. GUI programs need a display (the test command
# runs CTest under xvfb-run) and carry the label "gui"; leak checks are off for them, as the toolkit keeps its
# caches until exit. SERIAL tests run while no other test runs (they drive the real pointer).
include_guard(GLOBAL)

function(vt_add_gtest name)
  cmake_parse_arguments(T "GUI;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE "VT_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(T_GUI)
    list(APPEND T_LABELS gui)
    if(VT_SANITIZE)
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/asan_gui_options.cpp)
    endif()
  endif()
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()

  # Discovery writes the tests at build time; their properties are set afterwards by a script of our own that
  # CTest reads after the discovered list, because discovery's PROPERTIES cannot carry a list (several labels).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_LIST ${name}_TESTS)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}.in" "\
foreach(vt_test IN LISTS ${name}_TESTS)
  set_tests_properties(\"\${vt_test}\" PROPERTIES TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${serial} LABELS \"${T_LABELS}\")
endforeach()
")
  configure_file("${script}.in" "${script}" COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
