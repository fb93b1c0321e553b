// File names as plain strings, with the few system calls start-up needs (the configuration search, the
// log folders). Any use of the C++ library's path type touches its code across four 64 kB stretches of the
// library, which an idle service then keeps resident; what runs later (rotations, clean-up walks) may
// still use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// `dir` and `name` joined by one "/": `name` alone when `dir` is empty or `name` is absolute.
std::string JoinPath(std::string_view dir, std::string_view name);
// The name less its last component and the slashes before it: "a/b" gives "a", "/a" gives "/", "a"
// and "" give "". Trailing slashes count as an empty last component ("a/" gives "a").
std::string ParentPath(std::string_view path);

enum class FileKind { Missing, Regular, Directory, Other };
// What the name leads to, following symbolic links; `Missing` also when it cannot be looked at.
// `err` (when given) gets the errno of a failed look, 0 otherwise.
FileKind KindOf(const std::string& path, int* err = nullptr);

// Makes `dir` and every missing folder above it (0777 less the umask), as `mkdir -p`. An error whose
// text is the system's reason ("Permission denied") when one could not be made.
Error CreateDirectories(const std::string& dir);

// The working directory; nullopt when it cannot be had (removed under the process, say).
std::optional<std::string> CurrentDir();
// Where the symbolic link `path` points; nullopt when it is none or cannot be read.
std::optional<std::string> ReadSymlink(const char* path);
// The absolute name with every link, "." and ".." resolved; nullopt when some part does not exist.
std::optional<std::string> RealPath(const std::string& path);

}  // namespace platform
