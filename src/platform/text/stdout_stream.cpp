/*
 * Passes stream output straight to the C library's stdout and turns its failures into the results
 * a stream buffer must return.
 */
#include "platform/text/stdout_stream.h"

#include <cstdio>

namespace platform {

StdoutBuffer::int_type StdoutBuffer::overflow(int_type c) {
  // An eof argument carries no character, so this only flushes; not_eof keeps success distinct
  // from failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return std::fflush(stdout) == 0 ? traits_type::not_eof(c) : c;
  return std::fputc(traits_type::to_char_type(c), stdout) == EOF ? traits_type::eof() : c;
}

std::streamsize StdoutBuffer::xsputn(const char* s, std::streamsize n) {
  return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), stdout));
}

int StdoutBuffer::sync() { return std::fflush(stdout) == 0 ? 0 : -1; }

}  // namespace platform
