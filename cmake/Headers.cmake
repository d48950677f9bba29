# vt_headers(target): the include root of a library's folder.
#
# Code names a header by its folder, `#include "os/file_system.h"`. Each folder gets a root of its own in the
# build tree that holds that folder only (build/include/os/os -> platform/os), and a library exports its folder's
# root as a PUBLIC (INTERFACE for header-only libraries) include folder. So a target sees the headers of its own
# folder and of the libraries it links, and an include against the layers (src/mailbox including a header of
# src/res) fails to compile instead of building by accident. Programs and tests get their headers the same way,
# through what they link.
include_guard(GLOBAL)

function(vt_headers target)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(root "${CMAKE_BINARY_DIR}/include/${folder}")
  set(link "${root}/${folder}")
  get_property(owner GLOBAL PROPERTY VT_HEADERS_${folder})
  if(owner AND NOT owner STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "vt_headers: the folders ${owner} and ${CMAKE_CURRENT_SOURCE_DIR} share the include name "
                        "\"${folder}/\"; rename one of them")
  endif()
  set_property(GLOBAL PROPERTY VT_HEADERS_${folder} "${CMAKE_CURRENT_SOURCE_DIR}")
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" current)
    if(NOT current STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      file(REMOVE "${link}")
    endif()
  endif()
  if(NOT IS_SYMLINK "${link}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${link}" SYMBOLIC RESULT failed)
    if(failed)
      message(FATAL_ERROR "vt_headers: cannot link ${link} to ${CMAKE_CURRENT_SOURCE_DIR}: ${failed}")
    endif()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
