# Warnings and sanitizers for every target of the project.
if(MSVC)
  add_compile_options(/W4 /utf-8)
else()
  add_compile_options(-Wall -Wextra)
endif()

if(VT_SANITIZE)
  set(vt_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${vt_san} -O1 -g)
  add_link_options(${vt_san})
endif()
