# vt_add_subdirs(PARENT a b c): adds PARENT/a, PARENT/b, ... in that order, each only when it has a CMakeLists.txt.
function(vt_add_subdirs parent)
  foreach(child ${ARGN})
    if(EXISTS "${CMAKE_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt")
      add_subdirectory("${parent}/${child}")
    endif()
  endforeach()
endfunction()

# vt_add_all_subdirs(PARENT): adds every sub-folder of PARENT that has a CMakeLists.txt, in name order.
function(vt_add_all_subdirs parent)
  file(GLOB children RELATIVE "${CMAKE_SOURCE_DIR}/${parent}" "${CMAKE_SOURCE_DIR}/${parent}/*")
  list(SORT children)
  foreach(child ${children})
    if(EXISTS "${CMAKE_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt")
      add_subdirectory("${parent}/${child}")
    endif()
  endforeach()
endfunction()
