/*
 * Joins the build's program folder and the given name.
 */
#include "support/test_program.h"

namespace testsupport {

std::string TestProgram(std::string_view name) {
  return std::string(ORVANE_TEST_PROGRAM_DIR) + "/" + std::string(name);
}

}  // namespace testsupport
