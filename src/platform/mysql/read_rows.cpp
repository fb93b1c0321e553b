#include "platform/mysql/read_rows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mysql/client_error.h"

namespace platform::mysql {

namespace {

enum class Kind { Signed, Unsigned, Float, Double, DateTime, Time, Bytes };

// A text column's buffer to begin with, and the most a buffer keeps between runs: a longer value
// grows it for its row, and the buffer goes back to this size after the statement.
constexpr std::size_t kBytesBuffer = 64;
constexpr std::size_t kBytesKept = 64 * 1024;

}  // namespace

struct ResultBuffers::Column {
  Kind kind = Kind::Bytes;
  bool is_date = false;  // DATE: no time of day in the text form
  unsigned decimals = 0;
  long long integer = 0;
  float f32 = 0;
  double f64 = 0;
  MYSQL_TIME time{};
  std::string bytes;
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

namespace {

using Column = ResultBuffers::Column;

Kind kindOf(const MYSQL_FIELD& f) {
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return (f.flags & UNSIGNED_FLAG) ? Kind::Unsigned : Kind::Signed;
    case MYSQL_TYPE_FLOAT:
      return Kind::Float;
    case MYSQL_TYPE_DOUBLE:
      return Kind::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return Kind::DateTime;
    case MYSQL_TYPE_TIME:
      return Kind::Time;
    default:
      return Kind::Bytes;
  }
}

void bindColumn(Column& c, MYSQL_BIND& b) {
  std::memset(&b, 0, sizeof b);
  b.is_null = &c.is_null;
  b.error = &c.error;
  b.length = &c.length;
  switch (c.kind) {
    case Kind::Signed:
    case Kind::Unsigned:
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &c.integer;
      b.is_unsigned = c.kind == Kind::Unsigned;
      break;
    case Kind::Float:
      b.buffer_type = MYSQL_TYPE_FLOAT;
      b.buffer = &c.f32;
      break;
    case Kind::Double:
      b.buffer_type = MYSQL_TYPE_DOUBLE;
      b.buffer = &c.f64;
      break;
    case Kind::DateTime:
      b.buffer_type = MYSQL_TYPE_DATETIME;
      b.buffer = &c.time;
      b.buffer_length = sizeof c.time;
      break;
    case Kind::Time:
      b.buffer_type = MYSQL_TYPE_TIME;
      b.buffer = &c.time;
      b.buffer_length = sizeof c.time;
      break;
    case Kind::Bytes:
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = c.bytes.data();
      b.buffer_length = static_cast<unsigned long>(c.bytes.size());
      break;
  }
}

void appendFraction(std::string& s, unsigned long micro, unsigned decimals) {
  if (decimals == 0 || decimals > 6) return;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06lu", micro % 1000000);
  s += '.';
  s.append(buf, decimals);
}

std::string dateTimeText(const Column& c) {
  const MYSQL_TIME& t = c.time;
  char buf[32];
  if (c.is_date) {
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.year, t.month, t.day);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string s = buf;
  appendFraction(s, t.second_part, c.decimals);
  return s;
}

std::string timeText(const Column& c) {
  const MYSQL_TIME& t = c.time;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02u:%02u:%02u", t.neg ? "-" : "", t.day * 24 + t.hour, t.minute, t.second);
  std::string s = buf;
  appendFraction(s, t.second_part, c.decimals);
  return s;
}

// Sets `out` to the column's value where it stands: a value made apart and moved into the row cost
// as much again as the making, per column of every row.
void readValue(Value& out, const Column& c, const TimeZone& zone, bool parse_time) {
  if (c.is_null) {
    out.emplace<std::monostate>();
    return;
  }
  switch (c.kind) {
    case Kind::Signed:
      out.emplace<std::int64_t>(static_cast<std::int64_t>(c.integer));
      return;
    case Kind::Unsigned:
      out.emplace<std::uint64_t>(static_cast<std::uint64_t>(c.integer));
      return;
    case Kind::Float:
      out.emplace<float>(c.f32);
      return;
    case Kind::Double:
      out.emplace<double>(c.f64);
      return;
    case Kind::DateTime: {
      if (!parse_time) {
        out.emplace<std::string>(dateTimeText(c));
        return;
      }
      const MYSQL_TIME& t = c.time;
      if (t.year == 0 && t.month == 0 && t.day == 0) {
        out.emplace<TimePoint>();
        return;
      }
      out.emplace<TimePoint>(zone.FromCivil(
          static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
          static_cast<int>(t.minute), static_cast<int>(t.second), static_cast<int>(t.second_part)));
      return;
    }
    case Kind::Time:
      out.emplace<std::string>(timeText(c));
      return;
    case Kind::Bytes: {
      const std::size_t n = std::min<std::size_t>(c.length, c.bytes.size());
      if (auto* s = std::get_if<std::string>(&out))
        s->assign(c.bytes.data(), n);  // what the last row left: its room is used again
      else
        out.emplace<std::string>(c.bytes.data(), n);
      return;
    }
  }
  out.emplace<std::monostate>();
}

}  // namespace

namespace {

// Skips the rows a sink no longer wants: fetched, so an error in them is still seen, but not decoded.
int dropRest(MYSQL_STMT* stmt) {
  int rc;
  do {
    rc = mysql_stmt_fetch(stmt);
  } while (rc == 0 || rc == MYSQL_DATA_TRUNCATED);
  return rc;
}

}  // namespace

ResultBuffers::ResultBuffers() = default;
ResultBuffers::~ResultBuffers() = default;
ResultBuffers::ResultBuffers(ResultBuffers&&) noexcept = default;
ResultBuffers& ResultBuffers::operator=(ResultBuffers&&) noexcept = default;

namespace {

// Whether the buffers were made for exactly these columns.
bool sameColumns(const std::vector<std::string>& names, const std::vector<Column>& cols, const MYSQL_FIELD* fields,
                 unsigned n) {
  if (names.size() != n || cols.size() != n) return false;
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = fields[i];
    const Column& c = cols[i];
    if (c.kind != kindOf(f) || c.decimals != f.decimals ||
        c.is_date != (f.type == MYSQL_TYPE_DATE || f.type == MYSQL_TYPE_NEWDATE) ||
        names[i] != std::string_view(f.name, f.name_length))
      return false;
  }
  return true;
}

}  // namespace

StatementFailure ReadRows(MYSQL_STMT* stmt, MYSQL* conn, MYSQL_RES* meta, const TimeZone& zone, bool parse_time,
                          RowSink& sink, ResultBuffers& buffers) {
  unsigned n = mysql_num_fields(meta);
  MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  std::vector<std::string>& names = buffers.names_;
  std::vector<Column>& cols = buffers.cols_;
  std::vector<MYSQL_BIND>& binds = buffers.binds_;
  std::vector<Value>& row = buffers.row_;
  if (!sameColumns(names, cols, fields, n)) {
    names.clear();
    names.reserve(n);
    cols.assign(n, Column{});
    binds.assign(n, MYSQL_BIND{});
    row.assign(n, Value{});
    for (unsigned i = 0; i < n; ++i) {
      names.emplace_back(fields[i].name, fields[i].name_length);
      Column& c = cols[i];
      c.kind = kindOf(fields[i]);
      c.is_date = fields[i].type == MYSQL_TYPE_DATE || fields[i].type == MYSQL_TYPE_NEWDATE;
      c.decimals = fields[i].decimals;
      if (c.kind == Kind::Bytes) c.bytes.resize(kBytesBuffer);
    }
  }
  for (unsigned i = 0; i < n; ++i) bindColumn(cols[i], binds[i]);
  StatementFailure failure;
  auto fail = [&] { failure = FailureOf(stmt, conn); };
  sink.Begin(names, zone);
  bool wanted = true;
  if (n > 0 && mysql_stmt_bind_result(stmt, binds.data())) fail();
  while (!failure.err) {
    int rc = mysql_stmt_fetch(stmt);
    if (rc == 0 || rc == MYSQL_DATA_TRUNCATED) {
      if (!wanted) rc = dropRest(stmt);
    }
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) {
      fail();
      break;
    }
    bool rebind = false;
    // Only a fetch that reports a cut value has a column longer than its buffer: the connection asks
    // the client to report every one (MYSQL_REPORT_DATA_TRUNCATION), so other rows skip the look.
    for (unsigned i = 0; rc == MYSQL_DATA_TRUNCATED && i < n && !failure.err; ++i) {
      Column& c = cols[i];
      if (c.kind != Kind::Bytes || c.is_null || c.length <= c.bytes.size()) continue;
      // Longer than the buffer: grow it and fetch the column again in full.
      c.bytes.resize(c.length);
      bindColumn(c, binds[i]);
      rebind = true;
      if (mysql_stmt_fetch_column(stmt, &binds[i], i, 0)) fail();
    }
    if (rebind && !failure.err && mysql_stmt_bind_result(stmt, binds.data())) fail();
    if (failure.err) break;
    for (unsigned i = 0; i < n; ++i) readValue(row[i], cols[i], zone, parse_time);
    wanted = sink.Take(row);
  }
  mysql_stmt_free_result(stmt);
  // A long value's buffer is not kept for the statement's next run, nor a value the sink left behind.
  for (unsigned i = 0; i < n; ++i) {
    std::string& bytes = cols[i].bytes;
    if (bytes.size() > kBytesKept) {
      bytes.resize(kBytesBuffer);
      bytes.shrink_to_fit();
    }
    if (auto* s = std::get_if<std::string>(&row[i]); s && s->capacity() > kBytesKept) row[i] = std::monostate{};
  }
  return failure;
}

}  // namespace platform::mysql
