// Where the helper programs of the tests are: every tests/**/NAME_prog.cpp is built into one folder
// of the build tree, found there by its file name.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// The path of the helper program `name` ("run_command_prog").
std::string TestProgram(std::string_view name);

}  // namespace testsupport
