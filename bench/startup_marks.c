/* Start-up marks for bench/startup_time.py, preloaded into the program it times (LD_PRELOAD): writes
 * one line "NAME MILLISECONDS" to the file named by STARTUP_MARKS_FILE for the moment the libraries
 * are loaded and relocated (this library's constructor, before the program's own), for each TCP
 * connect and for the first listen. The milliseconds are of CLOCK_MONOTONIC, the clock the timer
 * reads too. Built by bench/idle_rss.sh:
 *   cc -O2 -shared -fPIC -o startup_marks.so startup_marks.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static void mark(const char *name) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const char *path = getenv("STARTUP_MARKS_FILE");
  if (!path) return;
  char line[96];
  int n = snprintf(line, sizeof line, "%s %.3f\n", name, t.tv_sec * 1e3 + t.tv_nsec / 1e6);
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, line, (size_t)n);
  close(fd);
}

__attribute__((constructor)) static void loaded(void) { mark("loaded"); }

int connect(int fd, const struct sockaddr *address, socklen_t length) {
  static int (*next)(int, const struct sockaddr *, socklen_t);
  if (!next) next = (int (*)(int, const struct sockaddr *, socklen_t))dlsym(RTLD_NEXT, "connect");
  if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) mark("connect");
  return next(fd, address, length);
}

int listen(int fd, int backlog) {
  static int (*next)(int, int);
  static int seen;
  if (!next) next = (int (*)(int, int))dlsym(RTLD_NEXT, "listen");
  if (!seen++) mark("listen");
  return next(fd, backlog);
}
