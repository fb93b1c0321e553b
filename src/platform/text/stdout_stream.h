// An output stream onto the C library's standard output, for the operator commands that print
// through a std::ostream. The process's own std::cout would do the same, but the stream objects of
// the C++ library are set up by every program that includes <iostream>, at start and with their
// locale pages, the service as much as a command; this one exists only while a command prints.
#pragma once

#include <ostream>
#include <streambuf>

namespace platform {

// Unbuffered: each write goes on to the C stream `stdout` as it comes, so its bytes keep their order
// beside anything else written through that stream, which is flushed when the process ends.
class StdoutBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
};

class StdoutStream : public std::ostream {
 public:
  StdoutStream() : std::ostream(&buffer_) {}

 private:
  StdoutBuffer buffer_;
};

}  // namespace platform
