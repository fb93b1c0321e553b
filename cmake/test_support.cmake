# The support code of the tests: scratch databases on the test MariaDB, child processes, SMTP and HTTP
# test servers. Tests and benchmarks both link it.
find_package(GTest REQUIRED)
# The test servers and clients are written over cpp-httplib; the service itself does not use it.
# The compiled library defines its OpenSSL/zlib/brotli options through these flags.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

file(GLOB_RECURSE SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(orvane_test_support STATIC ${SUPPORT_SOURCES})
target_include_directories(orvane_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orvane_test_support PUBLIC orvane_core GTest::gtest GTest::gmock PkgConfig::HTTPLIB)
# Helper programs (tests/**/*_prog.cpp) all land in one folder, where tests find them by name.
set(ORVANE_TEST_PROGRAM_DIR ${CMAKE_BINARY_DIR}/tests)
target_compile_definitions(orvane_test_support PUBLIC
  ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ORVANE_TEST_PROGRAM_DIR="${ORVANE_TEST_PROGRAM_DIR}"
  ORVANE_SERVICE_BINARY="$<TARGET_FILE:orvane-task>")
