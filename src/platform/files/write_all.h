// Writing a whole buffer to a file descriptor, going on after short writes and interrupted calls.
#pragma once

#include <string_view>

namespace platform {

// 0 when every byte was written, otherwise the errno of the write that failed.
int WriteAll(int fd, std::string_view data);

}  // namespace platform
