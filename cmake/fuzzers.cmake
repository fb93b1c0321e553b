# Every tests/**/*_fuzz.cpp is a libFuzzer program linked against the core library (which
# sanitizers.cmake instruments for coverage). Its seed inputs live beside it in <name>_fuzz_seeds/.
# The target "fuzzers" builds them all; fuzz/targets.txt lists each program with its seed folder,
# which is what scripts/fuzz.sh runs.
file(GLOB_RECURSE FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_fuzz.cpp)
add_custom_target(fuzzers)
set(fuzz_manifest "")
foreach(src ${FUZZ_SOURCES})
  orvane_path_names(${src} ${CMAKE_SOURCE_DIR}/tests target readable)
  add_executable(${target} ${src})
  target_link_libraries(${target} PRIVATE orvane_core)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${target})
  string(REGEX REPLACE "\\.cpp$" "_seeds" seeds ${src})
  string(APPEND fuzz_manifest "$<TARGET_FILE:${target}>\t${seeds}\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets.txt CONTENT "${fuzz_manifest}")
