# Debian's hardening flags for everything built here. _FORTIFY_SOURCE needs the optimiser (at -O0
# glibc warns and checks nothing), and a sanitizer build checks memory its own way, so it is set for the
# optimised builds without sanitizers alone; binding every symbol at start (-z now) and a read-only
# relocation table (-z relro) hold for every build.
if(ORVANE_SANITIZE STREQUAL "")
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,now LINKER:-z,relro)
