# Warnings and sanitizers for every target of the project.
if(MSVC)
  add_compile_options(/W4 /utf-8)
  if(VT_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra)
  if(VT_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

if(VT_SANITIZE)
  set(vt_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${vt_san} -O1 -g)
  add_link_options(${vt_san})
endif()

# The fuzz build: coverage for libFuzzer and both sanitizers in every library, so that the fuzz targets are guided
# by and check the code they call; the fuzz programs themselves link libFuzzer (cmake/Fuzzing.cmake).
if(VT_FUZZ_INSTRUMENT)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VT_FUZZ_INSTRUMENT needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  set(vt_fuzz_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=fuzzer-no-link ${vt_fuzz_san} -g)
  add_link_options(${vt_fuzz_san})
endif()
