# Third-party libraries, all from the system: wxWidgets 3.2, GMime 3, GoogleTest.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
# GLib (GMime's base): the code-page conversions of the item exports.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
# zlib: the PST checksum's CRC-32.
find_package(ZLIB REQUIRED)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview aui ribbon adv html core base)


# wx::base: the non-GUI part only; wx::gui: everything the windows need.
if(NOT TARGET vt_wx_base)
  add_library(vt_wx_base INTERFACE)
  execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --libs base OUTPUT_VARIABLE vt_wx_base_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --cxxflags base OUTPUT_VARIABLE vt_wx_base_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(vt_wx_base_libs UNIX_COMMAND "${vt_wx_base_libs}")
  separate_arguments(vt_wx_base_flags UNIX_COMMAND "${vt_wx_base_flags}")
  target_link_libraries(vt_wx_base INTERFACE ${vt_wx_base_libs})
  target_compile_options(vt_wx_base INTERFACE ${vt_wx_base_flags})
  add_library(wx::base ALIAS vt_wx_base)

  add_library(vt_wx_gui INTERFACE)
  target_link_libraries(vt_wx_gui INTERFACE ${wxWidgets_LIBRARIES})
  target_include_directories(vt_wx_gui SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(vt_wx_gui INTERFACE ${wxWidgets_DEFINITIONS})
  add_library(wx::gui ALIAS vt_wx_gui)
endif()

if(VT_TESTS)
  find_package(GTest REQUIRED)
endif()
