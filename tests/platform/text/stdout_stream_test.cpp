/*
 * Points descriptor 1 at something the test controls, writes through StdoutStream and looks at the
 * result. A scratch file shows that its output and that of the C stdio functions stay in order; a
 * pipe without a reader shows that a failed write reaches the stream's state. Both tests put the
 * real standard output back before they end.
 */
#include "platform/text/stdout_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Standard output redirected into a scratch file for the life of the object.
class CapturedStdout {
 public:
  CapturedStdout() {
    // Text already buffered must go to the real output, or it would land in the scratch file.
    std::fflush(stdout);
    fd_ = ::mkstemp(name_);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fd_, STDOUT_FILENO);
  }
  ~CapturedStdout() {
    restore();
    ::close(fd_);
    ::unlink(name_);
  }
  std::string text() {
    restore();
    std::string out;
    char buf[256];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  void restore() {
    // text() and the destructor both come here; the second call finds saved_ at -1 and does
    // nothing.
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  char name_[32] = "/tmp/stdout-stream-XXXXXX";
  int fd_ = -1;
  int saved_ = -1;
};

TEST(StdoutStreamTest, WritesKeepTheirOrderBesideTheCStream) {
  CapturedStdout captured;
  {
    StdoutStream out;
    out << "key\t" << 42 << '\t' << 2.5 << '\n';
    std::fputs("between\n", stdout);
    out << std::string(5000, 'x') << '\n';
    std::printf("%s\n", "after");
    out << "last" << std::flush;
  }
  EXPECT_EQ(captured.text(), "key\t42\t2.5\nbetween\n" + std::string(5000, 'x') + "\nafter\nlast");
}

TEST(StdoutStreamTest, AFailedWriteSetsTheStreamsState) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // no reader: the write fails (SIGPIPE ignored below)
  ::dup2(pipe_fds[1], STDOUT_FILENO);
  ::close(pipe_fds[1]);
  auto* old = std::signal(SIGPIPE, SIG_IGN);
  bool failed = false;
  {
    StdoutStream out;
    out << "lost" << std::flush;
    failed = out.fail() || out.bad();
  }
  // The failed write can leave stdout's error flag set, which would outlast this test.
  std::clearerr(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::signal(SIGPIPE, old);
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace platform
