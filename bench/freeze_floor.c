/* The floor for the nightly freeze: a C program that sends what `orvane-task run companyFreeze`
 * sends, in the same order, over the same client library, and writes the same lines. Built and run by
 * bench/freeze.sh:
 *   freeze_floor HOST PORT USER PASSWORD [USER_RDDP PASSWORD_RDDP USER_EDB PASSWORD_EDB]
 * in the folder the service would run in (it writes binlog/binlog.log and creates the task log and the
 * request log there, and its console lines go to standard output).
 *
 * What it does, as the service does it: three connections (orvane, orvane_rddp, orvane_edb), each
 * preparing and running the two start-up queries a connection pool runs; then on the first one the
 * candidate SELECT with yesterday's date, and for every candidate the console line, the approval
 * count and, when no request is pending, the two UPDATE statements and the INSERT of the operation
 * record. Each statement is prepared once and executed again and again, and each leaves one query-log
 * line written with one write(2), formatted the way the service formats it. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define LINE_MAX_BYTES 8192

/* Stays -1 until main opens the query log. query_log writes to it, so it may run only after that;
   the start-up queries of connect_to leave no line in it. */
static int binlog_fd = -1;

static void die(const char *what, const char *detail) {
  fprintf(stderr, "freeze_floor: %s: %s\n", what, detail);
  exit(1);
}

/* "2026/12/21 09:27:22.077 " as the logs start their lines. */
static size_t stamp(char *out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm tm;
  localtime_r(&now.tv_sec, &tm);
  /* Returns the length without the closing NUL, so a caller goes on writing at out + n. The
     milliseconds are cut, not rounded: 77,900,000 ns gives "077". */
  return (size_t)sprintf(out, "%04d/%02d/%02d %02d:%02d:%02d.%03ld ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour, tm.tm_min, tm.tm_sec, now.tv_nsec / 1000000);
}

/* The start must come from CLOCK_MONOTONIC too. The nanosecond part may be negative and still adds
   up: from 1.9 s to 2.1 s is 1 + (-0.8) = 0.2 s. */
static double seconds_since(const struct timespec *start) {
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  return (double)(end.tv_sec - start->tv_sec) + (double)(end.tv_nsec - start->tv_nsec) / 1e9;
}

/* The statement's arguments as the query log joins them: `a`, `b`. */
struct args {
  /* Half a log line, which leaves the other half for the stamp, the head and the SQL that
     query_log puts before it. The text has no closing NUL; size alone says where it ends. */
  char text[LINE_MAX_BYTES / 2];
  size_t size;
};
static void arg_text(struct args *a, const char *s, size_t n) {
  /* The separator goes in only when an argument is already there, so setting size to 0 is all it
     takes to start a new list. The values 12 and 7 give `12`, `7`. */
  if (a->size) a->text[a->size++] = ',', a->text[a->size++] = ' ';
  a->text[a->size++] = '`';
  memcpy(a->text + a->size, s, n);
  a->size += n;
  a->text[a->size++] = '`';
}
static void arg_int(struct args *a, long long v) {
  /* The longest long long has 20 characters with its sign, so 24 bytes hold it and the NUL. */
  char s[24];
  arg_text(a, s, (size_t)sprintf(s, "%lld", v));
}

/* Builds the whole line in one buffer from the stamp, the SQL and the joined arguments. The time
   runs up to this call, so it must come after the rows are read if reading them is to count. */
static void query_log(const char *operation, const char *sql, const struct timespec *start, const struct args *a) {
  /* Tenths of a millisecond as a whole number, so no floating-point formatting is needed: 0.00034
     s gives 3, printed as "    0.3". The rest is cut, not rounded. */
  long tenths = (long)(seconds_since(start) * 10000.0);
  char line[LINE_MAX_BYTES];
  size_t n = stamp(line);
  n += (size_t)sprintf(line + n, "[I]   -[Queries/default] - [  OK / %11s / %5ld.%ldms] - [", operation, tenths / 10,
                       tenths % 10);
  size_t sql_size = strlen(sql);
  memcpy(line + n, sql, sql_size), n += sql_size;
  line[n++] = ']';
  /* With no arguments, or a null list, the line ends right after the bracket of the SQL. */
  if (a && a->size) {
    memcpy(line + n, " - ", 3), n += 3;
    memcpy(line + n, a->text, a->size), n += a->size;
  }
  line[n++] = '\n';
  /* One write on a descriptor opened with O_APPEND puts the line at the end of the file in one
     piece. A short write ends the program as an error does. */
  if (write(binlog_fd, line, n) != (ssize_t)n) die("binlog", strerror(errno));
}

static MYSQL_STMT *prepare(MYSQL *m, const char *sql) {
  MYSQL_STMT *s = mysql_stmt_init(m);
  if (!s || mysql_stmt_prepare(s, sql, (unsigned long)strlen(sql))) die("prepare", mysql_error(m));
  return s;
}

static void bind_int(MYSQL_BIND *b, long long *v) {
  /* Zeroing leaves the value signed and not null. The bind keeps only the address of v, so the
     variable must outlive the execute, or the fetch when it receives a result. */
  memset(b, 0, sizeof *b);
  b->buffer_type = MYSQL_TYPE_LONGLONG;
  b->buffer = v;
}
static void bind_text(MYSQL_BIND *b, const char *s, unsigned long *n) {
  memset(b, 0, sizeof *b);
  b->buffer_type = MYSQL_TYPE_STRING;
  b->buffer = (void *)s;
  b->buffer_length = *n;
  /* The length is kept by address, like the text, so both must stay alive and unchanged until the
     statement has run. */
  b->length = n;
}

static void execute(MYSQL_STMT *s, MYSQL_BIND *params) {
  /* Binding comes before every execute that has parameters, because each candidate's values lie at
     other addresses. A statement without placeholders passes NULL. */
  if (params && mysql_stmt_bind_param(s, params)) die("bind", mysql_stmt_error(s));
  if (mysql_stmt_execute(s)) die("execute", mysql_stmt_error(s));
}

/* A start-up query of a connection pool: prepared, run, its rows read. */
static void startup_query(MYSQL *m, const char *sql) {
  MYSQL_STMT *s = prepare(m, sql);
  execute(s, NULL);
  char col[2][256];
  unsigned long len[2];
  MYSQL_BIND out[2];
  unsigned columns = mysql_stmt_field_count(s);
  /* Stops at two columns, the size of the arrays; the two queries connect_to sends return one and
     two. */
  for (unsigned i = 0; i < columns && i < 2; ++i) {
    memset(&out[i], 0, sizeof out[i]);
    out[i].buffer_type = MYSQL_TYPE_STRING;
    out[i].buffer = col[i];
    out[i].buffer_length = sizeof col[i];
    out[i].length = &len[i];
  }
  mysql_stmt_bind_result(s, out);
  /* The rows are read to the end and thrown away. The connection takes no other command while rows
     of a statement are still waiting on it. */
  while (mysql_stmt_fetch(s) == 0) {
  }
  mysql_stmt_free_result(s);
}

static MYSQL *connect_to(const char *host, unsigned port, const char *user, const char *password, const char *db) {
  MYSQL *m = mysql_init(NULL);
  /* Options count only when set between mysql_init and mysql_real_connect. */
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  /* A silent reconnect would lose the prepared statements, which live in the server session. */
  my_bool no = 0;
  mysql_optionsv(m, MYSQL_OPT_RECONNECT, &no);
  /* TCP is forced because the client library would otherwise take a Unix socket for the host
     "localhost". The limit of 10 seconds is used for connecting, reading and writing alike. */
  unsigned protocol = MYSQL_PROTOCOL_TCP, limit = 10;
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &limit);
  mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &limit);
  mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &limit);
  if (!mysql_real_connect(m, host, user, password, db, port, NULL, 0)) die(db, mysql_error(m));
  startup_query(m, "SELECT TIMEDIFF(NOW(), UTC_TIMESTAMP)");
  startup_query(m, "SELECT ENGINE, TRANSACTIONS FROM information_schema.engines WHERE SUPPORT = 'DEFAULT'");
  return m;
}

/* One row of kSelect with its own copy of the texts, so that all rows can be held while later
   statements use the connection. The sizes are byte lengths, and main binds and logs the texts by
   them. */
struct candidate {
  long long company_id, company_product_id, product_id;
  char company_name[256], product_name[64], status[16];
  unsigned long company_name_size, product_name_size, status_size;
};

/* The column order must match the result binds in main: three numbers, then three texts. With
   yesterday as the argument, a trial that ends today is not yet chosen. */
static const char kSelect[] =
    "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
    "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='试用' AND b.end_date<=? ";
static const char kCount[] =
    "SELECT COUNT(1) AS count FROM company_approval WHERE company_id = ? AND product_id = ? AND "
    "approve_status='待审批' ";
/* The placeholders take today and the end date twice, once for the product's own period and once
   for the freeze period, then the company and the product. */
static const char kFreezeProduct[] =
    "UPDATE company_product SET status='冻结',freeze_time=NOW(),modify_time=NOW(),start_date=?,end_date=?,"
    "freeze_start_date=?,freeze_end_date=? WHERE company_id=? AND product_id=? ";
/* Runs for each candidate product, so a company with two products to freeze is updated twice. */
static const char kFreezeCompany[] =
    "UPDATE company SET type=3,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? ";
static const char kInsert[] =
    "INSERT INTO `company_operation_record` (`id`, `company_id`, `company_name`, `sys_user_id`, `sys_real_name`, "
    "`remark`, `operation`, `create_time`, `product_id`, `product_name`, `approve_user_id`, `approve_real_name`, "
    "`approve_content`, `approve_remark`, `status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

/* Today, and today plus `months` with day overflow carried into the next month (30 February is
 * 2 March), as year-month-day texts. */
static int days_in(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  /* Gregorian rule: 2000 is a leap year, 1900 is not. */
  int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return days[month - 1] + (month == 2 && leap);
}
static void date_text(char *out, int months) {
  time_t now = time(NULL);
  struct tm tm;
  localtime_r(&now, &tm);
  /* The month may pass 12 here and is brought back below: November plus 3 is 14, which becomes
     February of the next year. */
  int year = tm.tm_year + 1900, month = tm.tm_mon + 1 + months, day = tm.tm_mday;
  while (month > 12) month -= 12, ++year;
  /* Days past the end of the month move into the next one: 30 November 2021 plus 3 months is 30
     February 2022, and 30 - 28 gives 2 March. */
  while (day > days_in(year, month)) {
    day -= days_in(year, month);
    if (++month > 12) month = 1, ++year;
  }
  sprintf(out, "%04d-%02d-%02d", year, month, day);
}

int main(int argc, char **argv) {
  /* argc counts the program name, so this means four or eight arguments. With four, all three
     connections use the same user and password. */
  if (argc != 5 && argc != 9) {
    fprintf(stderr, "usage: %s HOST PORT USER PASSWORD [USER_RDDP PASSWORD_RDDP USER_EDB PASSWORD_EDB]\n", argv[0]);
    return 2;
  }
  const char *host = argv[1];
  unsigned port = (unsigned)atoi(argv[2]);
  const char *users[3] = {argv[3], argc == 9 ? argv[5] : argv[3], argc == 9 ? argv[7] : argv[3]};
  const char *passwords[3] = {argv[4], argc == 9 ? argv[6] : argv[4], argc == 9 ? argv[8] : argv[4]};

  char line[LINE_MAX_BYTES];
  size_t n = stamp(line);
  n += (size_t)sprintf(line + n, "[I]  test 模式\n");
  /* Console lines go straight to descriptor 1, one write each, with no stdio buffer between. */
  if (write(1, line, n) != (ssize_t)n) return 1;

  /* The results are not looked at, since the folders may exist from an earlier run. If one cannot
     be made, opening the log inside it fails below and ends the program. */
  mkdir("tovrellog", 0770);
  mkdir("binlog", 0770);
  char month[64];
  {
    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    snprintf(month, sizeof month, "tovrellog/%04d%02d", tm.tm_year + 1900, tm.tm_mon + 1);
    mkdir(month, 0770);
    char http[128];
    snprintf(http, sizeof http, "%s/%04d%02d%02d.http.log", month, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    /* Only creates the request log; nothing is written to it. */
    close(open(http, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660));
  }
  int task_log = open("tovrellog/orvane_task.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  binlog_fd = open("binlog/binlog.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  if (task_log < 0 || binlog_fd < 0) die("logs", strerror(errno));

  /* Sets up the client library before any connection is made. */
  mysql_library_init(0, NULL, NULL);
  MYSQL *m = connect_to(host, port, users[0], passwords[0], "orvane");
  /* These two connections are made for their cost alone: each connects and runs the start-up
     queries, and no statement is sent on them afterwards. */
  connect_to(host, port, users[1], passwords[1], "orvane_rddp");
  connect_to(host, port, users[2], passwords[2], "orvane_edb");

  /* The candidates. */
  char yesterday[48], today[48], end[48];
  {
    time_t t = time(NULL) - 86400;
    struct tm tm;
    localtime_r(&t, &tm);
    sprintf(yesterday, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  }
  struct timespec start;
  /* Taken before the prepare, so the first log line of each statement includes preparing it and
     later ones only the run. */
  clock_gettime(CLOCK_MONOTONIC, &start);
  MYSQL_STMT *select = prepare(m, kSelect);
  unsigned long yesterday_size = strlen(yesterday);
  /* Fifteen is the number of placeholders in kInsert, the longest list. The other statements reuse
     the first entries, so each must set all of its own before it runs. */
  MYSQL_BIND p[15];
  bind_text(&p[0], yesterday, &yesterday_size);
  execute(select, p);
  size_t count = 0, capacity = 1024;
  struct candidate *rows = malloc(capacity * sizeof *rows), row;
  MYSQL_BIND out[6];
  /* The result is bound to the single row, which every fetch overwrites; the loop copies it into
     the array before the next fetch. */
  bind_int(&out[0], &row.company_id);
  bind_int(&out[1], &row.company_product_id);
  bind_int(&out[2], &row.product_id);
  char *texts[3] = {row.company_name, row.product_name, row.status};
  unsigned long *sizes[3] = {&row.company_name_size, &row.product_name_size, &row.status_size};
  size_t caps[3] = {sizeof row.company_name, sizeof row.product_name, sizeof row.status};
  for (int i = 0; i < 3; ++i) {
    memset(&out[3 + i], 0, sizeof out[3 + i]);
    out[3 + i].buffer_type = MYSQL_TYPE_STRING;
    out[3 + i].buffer = texts[i];
    out[3 + i].buffer_length = caps[i];
    out[3 + i].length = sizes[i];
  }
  mysql_stmt_bind_result(select, out);
  /* All candidates are read before the first statement of the loop is sent, which frees the
     connection for it. */
  while (mysql_stmt_fetch(select) == 0) {
    if (count == capacity) rows = realloc(rows, (capacity *= 2) * sizeof *rows);
    rows[count++] = row;
  }
  mysql_stmt_free_result(select);
  struct args a = {.size = 0};
  arg_text(&a, yesterday, yesterday_size);
  query_log("db.Query", kSelect, &start, &a);

  /* Prepared when first needed and kept for later candidates. With no candidates, or all of them
     pending, the unused ones are never sent to the server. */
  MYSQL_STMT *approvals = NULL, *product = NULL, *company = NULL, *insert = NULL;
  for (size_t k = 0; k < count; ++k) {
    struct candidate *c = &rows[k];
    n = (size_t)sprintf(line, "%zu %lld\n", k, c->company_id);
    if (write(1, line, n) != (ssize_t)n) return 1;

    clock_gettime(CLOCK_MONOTONIC, &start);
    if (!approvals) approvals = prepare(m, kCount);
    bind_int(&p[0], &c->company_id);
    bind_int(&p[1], &c->product_id);
    execute(approvals, p);
    long long pending = 0;
    /* COUNT returns one row with one column, so only the first entry is used; out no longer points
       at row from here on. */
    bind_int(&out[0], &pending);
    mysql_stmt_bind_result(approvals, out);
    while (mysql_stmt_fetch(approvals) == 0) {
    }
    mysql_stmt_free_result(approvals);
    a.size = 0;
    arg_int(&a, c->company_id);
    arg_int(&a, c->product_id);
    query_log("db.Query", kCount, &start, &a);
    /* A candidate with a request pending keeps its state and leaves only its console line and the
       log line of the count. */
    if (pending > 0) continue;

    /* Worked out anew for each candidate, so a run that passes midnight uses the new date from
       then on. */
    date_text(today, 0);
    date_text(end, 3);
    unsigned long date_size = strlen(today), end_size = strlen(end);
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (!product) product = prepare(m, kFreezeProduct);
    bind_text(&p[0], today, &date_size);
    bind_text(&p[1], end, &end_size);
    bind_text(&p[2], today, &date_size);
    bind_text(&p[3], end, &end_size);
    bind_int(&p[4], &c->company_id);
    bind_int(&p[5], &c->product_id);
    execute(product, p);
    a.size = 0;
    arg_text(&a, today, date_size);
    arg_text(&a, end, end_size);
    arg_text(&a, today, date_size);
    arg_text(&a, end, end_size);
    arg_int(&a, c->company_id);
    arg_int(&a, c->product_id);
    query_log("db.Exec", kFreezeProduct, &start, &a);

    clock_gettime(CLOCK_MONOTONIC, &start);
    if (!company) company = prepare(m, kFreezeCompany);
    bind_text(&p[0], today, &date_size);
    bind_text(&p[1], end, &end_size);
    bind_int(&p[2], &c->company_id);
    execute(company, p);
    a.size = 0;
    arg_text(&a, today, date_size);
    arg_text(&a, end, end_size);
    arg_int(&a, c->company_id);
    query_log("db.Exec", kFreezeCompany, &start, &a);

    /* The operation record, its creation time the moment it is made. */
    struct timespec made;
    clock_gettime(CLOCK_REALTIME, &made);
    struct tm tm;
    localtime_r(&made.tv_sec, &tm);
    /* The fraction is in microseconds: 123,456,789 ns becomes 123456. */
    MYSQL_TIME when = {.year = (unsigned)tm.tm_year + 1900,
                       .month = (unsigned)tm.tm_mon + 1,
                       .day = (unsigned)tm.tm_mday,
                       .hour = (unsigned)tm.tm_hour,
                       .minute = (unsigned)tm.tm_min,
                       .second = (unsigned)tm.tm_sec,
                       .second_part = (unsigned long)made.tv_nsec / 1000,
                       .time_type = MYSQL_TIMESTAMP_DATETIME};
    char when_text[64];
    /* The fraction as the query log writes it: trailing zeros dropped, none at all for whole seconds. */
    char fraction[16] = "";
    /* Zero must be kept out, because the loop that drops trailing zeros would never end on it. For
       5,000,000 ns it leaves f = 5 and digits = 3. */
    if (made.tv_nsec) {
      long f = made.tv_nsec;
      int digits = 9;
      while (f % 10 == 0) f /= 10, --digits;
      /* Padding to the digits that are left keeps the leading zeros: 5 with 3 digits gives ".005",
         and 120,000,000 ns gives ".12". */
      sprintf(fraction, ".%0*ld", digits, f);
    }
    size_t when_size = (size_t)sprintf(when_text, "%04d-%02d-%02d %02d:%02d:%02d%s +0000 UTC", tm.tm_year + 1900,
                                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
    long long zero = 0, admin = 11;
    static const char real_name[] = "超级管理员", remark[] = "试用转冻结", operation[] = "freeze", state[] = "冻结";
    /* sizeof counts bytes and the closing NUL, so one less is the byte length the binds and the
       log need, also for the Chinese texts. */
    unsigned long real_name_size = sizeof real_name - 1, remark_size = sizeof remark - 1,
                  operation_size = sizeof operation - 1, state_size = sizeof state - 1, empty_size = 0;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (!insert) insert = prepare(m, kInsert);
    bind_int(&p[0], &zero);
    bind_int(&p[1], &c->company_id);
    bind_text(&p[2], c->company_name, &c->company_name_size);
    bind_int(&p[3], &admin);
    bind_text(&p[4], real_name, &real_name_size);
    bind_text(&p[5], remark, &remark_size);
    bind_text(&p[6], operation, &operation_size);
    /* A date needs no buffer length, as its type fixes the size of the structure. The server gets
       this binary value, the log gets when_text. */
    memset(&p[7], 0, sizeof p[7]);
    p[7].buffer_type = MYSQL_TYPE_DATETIME;
    p[7].buffer = &when;
    bind_int(&p[8], &c->product_id);
    bind_text(&p[9], c->product_name, &c->product_name_size);
    bind_int(&p[10], &admin);
    bind_text(&p[11], state, &state_size);
    bind_text(&p[12], state, &state_size);
    /* Length 0 sends an empty text, not NULL. */
    bind_text(&p[13], "", &empty_size);
    bind_text(&p[14], c->status, &c->status_size);
    execute(insert, p);
    a.size = 0;
    /* The log arguments follow the order of the placeholders one by one, so a change to the binds
       above must be made here as well. */
    arg_int(&a, zero);
    arg_int(&a, c->company_id);
    arg_text(&a, c->company_name, c->company_name_size);
    arg_int(&a, admin);
    arg_text(&a, real_name, real_name_size);
    arg_text(&a, remark, remark_size);
    arg_text(&a, operation, operation_size);
    arg_text(&a, when_text, when_size);
    arg_int(&a, c->product_id);
    arg_text(&a, c->product_name, c->product_name_size);
    arg_int(&a, admin);
    arg_text(&a, state, state_size);
    arg_text(&a, state, state_size);
    arg_text(&a, "", 0);
    arg_text(&a, c->status, c->status_size);
    query_log("db.Exec", kInsert, &start, &a);
  }
  return 0;
}
