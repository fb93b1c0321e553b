/* The floor for the idle service's resident memory: a C program that loads the libraries the
 * service loads, opens the three database connections it holds and waits on an HTTP socket the
 * way it does, and does nothing else. Built and run by bench/idle_rss.sh:
 *   idle_floor_service HOST PORT USER PASSWORD HTTP_PORT
 * Prints "ready" once everything is open, then waits until killed. */
#include <curl/curl.h>
#include <limits.h>
#include <microhttpd.h>
#include <mysql.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static enum MHD_Result answer(void *cls, struct MHD_Connection *c, const char *url, const char *method,
                              const char *version, const char *data, size_t *size, void **ctx) {
  (void)cls, (void)url, (void)method, (void)version, (void)data, (void)size, (void)ctx;
  struct MHD_Response *r = MHD_create_response_from_buffer(0, "", MHD_RESPMEM_PERSISTENT);
  enum MHD_Result ok = MHD_queue_response(c, MHD_HTTP_NOT_FOUND, r);
  MHD_destroy_response(r);
  return ok;
}

/* A pool's start-up query: prepared, run, its rows read and let go. */
static int startup_query(MYSQL *m, const char *sql) {
  MYSQL_STMT *s = mysql_stmt_init(m);
  if (!s || mysql_stmt_prepare(s, sql, (unsigned long)strlen(sql)) || mysql_stmt_execute(s) ||
      mysql_stmt_store_result(s))
    return 0;
  mysql_stmt_free_result(s);
  mysql_stmt_close(s);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s HOST PORT USER PASSWORD HTTP_PORT\n", argv[0]);
    return 2;
  }
  const char *databases[] = {"orvane", "orvane_rddp", "orvane_edb"};
  curl_global_init(CURL_GLOBAL_DEFAULT);
  mysql_library_init(0, NULL, NULL);
  for (int i = 0; i < 3; ++i) {
    MYSQL *m = mysql_init(NULL);
    if (!mysql_real_connect(m, argv[1], argv[3], argv[4], databases[i], (unsigned)atoi(argv[2]), NULL, 0)) {
      fprintf(stderr, "connect %s: %s\n", databases[i], mysql_error(m));
      return 1;
    }
    if (!startup_query(m, "SELECT TIMEDIFF(NOW(), UTC_TIMESTAMP)") ||
        !startup_query(m, "SELECT ENGINE, TRANSACTIONS FROM information_schema.engines WHERE SUPPORT = 'DEFAULT'")) {
      fprintf(stderr, "start-up query on %s: %s\n", databases[i], mysql_error(m));
      return 1;
    }
  }
  struct MHD_Daemon *d = MHD_start_daemon(MHD_USE_EPOLL, (uint16_t)atoi(argv[5]), NULL, NULL, &answer, NULL,
                                          MHD_OPTION_END);
  if (!d) {
    fprintf(stderr, "cannot listen on port %s\n", argv[5]);
    return 1;
  }
  const union MHD_DaemonInfo *info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_EPOLL_FD);
  puts("ready");
  fflush(stdout);
  for (;;) {
    /* As the service waits: no longer than the library asks, or an answer it has ready waits for the
     * next event on the socket. */
    struct pollfd p = {info->epoll_fd, POLLIN, 0};
    MHD_UNSIGNED_LONG_LONG wait = 0;
    poll(&p, 1, MHD_get_timeout(d, &wait) == MHD_YES ? (int)(wait < INT_MAX ? wait : INT_MAX) : -1);
    MHD_run(d);
  }
}
