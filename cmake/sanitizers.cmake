# ORVANE_SANITIZE and the fuzzers' coverage instrumentation apply to every target of the build, so the
# core library, the tests and the programs they start are all checked alike.

if(ORVANE_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_BUILD_FUZZERS needs clang (libFuzzer): configure with "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Fuzzing without the memory checks finds only crashes; they are on unless asked otherwise.
  if(ORVANE_SANITIZE STREQUAL "")
    set(ORVANE_SANITIZE "address,undefined")
  endif()
endif()

if(NOT ORVANE_SANITIZE STREQUAL "")
  set(known_sanitizers "address,undefined" "undefined,address" "address" "undefined" "thread")
  if(NOT ORVANE_SANITIZE IN_LIST known_sanitizers)
    message(FATAL_ERROR "ORVANE_SANITIZE=${ORVANE_SANITIZE}: use address,undefined or thread")
  endif()
  # Every finding stops the program, so a test that meets one fails instead of printing and passing.
  add_compile_options(-fsanitize=${ORVANE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVANE_SANITIZE})
  # gcc's sanitizer instrumentation makes its flow analysis see uninitialised members in library
  # templates (std::regex, std::function) that are set on every path: noise, not findings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(ORVANE_BUILD_FUZZERS)
  # Coverage instrumentation everywhere; only the fuzz programs link libFuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
