/*
 * Turns a connection string into a Dsn by cutting it from the outside in: the last slash splits
 * off the database name and parameters, then the credentials are taken from the front part, and
 * what remains is the network and address. Each step overwrites only the fields the text mentions,
 * so the defaults declared in Dsn stand for the rest. One Quotable, built over the whole text,
 * goes down to the parameter parsers and decides which pieces an error may repeat. The first error
 * ends the parse.
 */
#include "platform/mysql/dsn.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace platform::mysql {
namespace {

Error invalid(std::string_view why) { return Error("invalid DSN: " + std::string(why)); }

// %XX escapes; '+' stands for a blank as in a query string.
bool percentDecode(std::string_view in, std::string& out) {
  // Starts empty and may be left half filled when an escape is bad, so callers use `out` only
  // after true.
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int v = 0;
      auto [p, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, v, 16);
      // Both characters must be consumed: "%2G" stops after the "2" and is refused.
      if (ec != std::errc() || p != in.data() + i + 3) return false;
      out += static_cast<char>(v);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

// Accepts just these spellings and leaves `out` untouched for others, so the caller can tell a bad
// value from false.
bool parseBool(std::string_view v, bool& out) {
  for (auto t : {"1", "t", "T", "TRUE", "true", "True"})
    if (v == t) return out = true, true;
  for (auto f : {"0", "f", "F", "FALSE", "false", "False"})
    if (v == f) return out = false, true;
  return false;
}

Error parseAddress(std::string_view addr, Dsn& d) {
  if (d.net == "unix") {
    // An empty path leaves `socket` empty, which ParseDsn fills with the default at its end.
    if (!addr.empty()) d.socket = std::string(addr);
    return {};
  }
  if (addr.empty()) return {};
  std::string_view host = addr, port;
  // Brackets keep the colons of an IPv6 host apart from the port's: "[::1]:3307" gives host "::1"
  // and port "3307".
  if (addr.front() == '[') {
    auto close = addr.find(']');
    if (close == std::string_view::npos) return invalid("missing ']' in address");
    host = addr.substr(1, close - 1);
    auto rest = addr.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return invalid("bad address");
      port = rest.substr(1);
    }
  } else if (auto colon = addr.rfind(':'); colon != std::string_view::npos) {
    host = addr.substr(0, colon);
    port = addr.substr(colon + 1);
    // The split was at the last colon, so another one left in the host means an IPv6 address
    // without brackets, such as "::1".
    if (host.find(':') != std::string_view::npos) return invalid("too many colons in address");
  }
  if (!host.empty()) d.host = std::string(host);
  // A trailing colon promises a port, so "db:" is refused here, while "db" keeps the default port
  // and ":3307" the default host.
  if (!port.empty() || addr.back() == ':') {
    unsigned p = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    if (ec != std::errc() || end != port.data() + port.size() || p == 0 || p > 65535)
      return invalid("bad port in address");
    d.port = p;
  }
  return {};
}

// Pieces of the text that an error may quote: only what lies after its last "@", since anything
// before it may be the password (and a text without "@" may be nothing but a mistyped credential).
class Quotable {
 public:
  explicit Quotable(std::string_view text) : text_(text), safe_from_(text.rfind('@')) {}
  // `piece` must be a view into the text given to the constructor, since its place is judged by
  // comparing pointers; a copy of the same characters would not do.
  bool ok(std::string_view piece) const {
    if (safe_from_ == std::string_view::npos) return false;
    return piece.data() > text_.data() + safe_from_ && piece.data() + piece.size() <= text_.data() + text_.size();
  }
  // `shown` when `piece` may be quoted, or a word in its place.
  std::string quote(std::string_view piece, std::string_view shown) const {
    // The two arguments differ when the printable form is a copy, such as a decoded value: the raw
    // slice proves the place, the copy is what gets printed.
    return ok(piece) ? std::string(shown) : std::string("(not shown)");
  }

 private:
  std::string_view text_;
  std::size_t safe_from_;
};

struct TlsName {
  std::string_view name;
  Tls mode;
};
constexpr TlsName kTlsModes[] = {
    {"true", Tls::Verify}, {"skip-verify", Tls::SkipVerify}, {"preferred", Tls::Preferred}, {"false", Tls::Off}};

Error parseParam(std::string_view key, std::string_view raw, Dsn& d, const Quotable& q) {
  std::string value;
  // Decoded before the key is looked at, so a bad escape fails the whole string even under a key
  // that is otherwise ignored.
  if (!percentDecode(raw, value)) return invalid("bad escape in parameter " + q.quote(key, key));
  if (key == "charset") {
    // A repeated charset replaces the earlier list instead of adding to it.
    d.charsets.clear();
    std::string_view rest = value;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      auto one = rest.substr(0, comma);
      if (!one.empty()) d.charsets.emplace_back(one);
      // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing off and
      // the last name would be added forever.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (key == "loc") {
    // Only stored here; Pool::Open loads the zone and reports an unknown name.
    d.loc = value;
  } else if (key == "parseTime") {
    if (!parseBool(value, d.parse_time)) return invalid("invalid bool value for parseTime: " + q.quote(raw, value));
  } else if (key == "tls") {
    const TlsName* found = nullptr;
    for (const auto& t : kTlsModes)
      if (t.name == value) found = &t;
    if (!found) return invalid("unknown tls value " + q.quote(raw, value) + " (true, skip-verify, preferred or false)");
    d.tls = found->mode;
  } else if (key == "timeout" || key == "readTimeout" || key == "writeTimeout") {
    auto r = ParseDuration(value);
    // ParseDuration's errors are fixed texts that never repeat their input, so they can be
    // appended without asking `q`.
    if (r.err) return invalid("bad duration for " + q.quote(key, key) + ": " + r.err.text());
    (key == "timeout" ? d.timeout : key == "readTimeout" ? d.read_timeout : d.write_timeout) = r.value;
  }
  return {};
}

Error parseParams(std::string_view params, Dsn& d, const Quotable& q) {
  while (!params.empty()) {
    auto amp = params.find('&');
    auto pair = params.substr(0, amp);
    // Advanced before the pair is examined, so the `continue` for an empty pair ("a=1&&b=2") still
    // moves on.
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    if (pair.empty()) continue;
    // The first "=" splits, so a value may itself contain "=".
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) return invalid("invalid parameter without '='");
    if (auto err = parseParam(pair.substr(0, eq), pair.substr(eq + 1), d, q)) return err;
  }
  return {};
}

}  // namespace

// Sums number and unit pairs in milliseconds: "1m30s" is 1 * 60000 + 30 * 1000 = 90000. A leading
// sign applies to the whole sum, and only the bare "0" may go without a unit.
Result<std::chrono::milliseconds> ParseDuration(std::string_view s) {
  using Ms = std::chrono::milliseconds;
  if (s == "0") return {Ms(0), {}};
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return {Ms(0), Error("invalid duration")};
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"ns", 1e-6}, {"us", 1e-3}, {"\xC2\xB5s", 1e-3}, {"\xCE\xBCs", 1e-3},
      {"ms", 1},    {"s", 1e3},   {"m", 6e4},          {"h", 3.6e6}};
  double total = 0;
  while (!s.empty()) {
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
    if (n == 0) return {Ms(0), Error("invalid duration")};
    double num = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + n, num);
    // The scan above takes any run of digits and dots; this check refuses one that is not a single
    // number, such as "1.2.3".
    if (ec != std::errc() || p != s.data() + n) return {Ms(0), Error("invalid duration")};
    s.remove_prefix(n);
    // The unit runs to the next digit or dot and is compared whole, so "ms" is not mistaken for
    // "m".
    std::size_t u = 0;
    while (u < s.size() && !((s[u] >= '0' && s[u] <= '9') || s[u] == '.')) ++u;
    auto unit = s.substr(0, u);
    s.remove_prefix(u);
    double scale = -1;
    for (auto& [name, ms] : kUnits)
      if (unit == name) scale = ms;
    if (scale < 0) return {Ms(0), Error(unit.empty() ? "missing unit in duration" : "unknown unit in duration")};
    total += num * scale;
  }
  // Rounded once, after summing, so fractions of a millisecond add up first; a total such as
  // "400us" becomes 0, the same as an absent parameter.
  return {Ms(static_cast<long long>(std::llround(neg ? -total : total))), {}};
}

// For "app:p@s:s@tcp(db:3306)/shop" the head is all before "/shop"; its last "@" leaves
// "tcp(db:3306)", and the first colon of "app:p@s:s" gives user "app" and password "p@s:s".
Result<Dsn> ParseDsn(std::string_view text) {
  Dsn d;
  const Quotable quotable(text);
  auto slash = text.rfind('/');
  if (slash == std::string_view::npos) return {d, invalid("missing the slash separating the database name")};
  std::string_view head = text.substr(0, slash), tail = text.substr(slash + 1);

  auto q = tail.find('?');
  d.db_name = std::string(tail.substr(0, q));
  // Failures from here on return a fresh Dsn, so a partly filled one never reaches the caller.
  if (q != std::string_view::npos)
    if (auto err = parseParams(tail.substr(q + 1), d, quotable)) return {Dsn{}, err};

  if (auto at = head.rfind('@'); at != std::string_view::npos) {
    auto cred = head.substr(0, at);
    auto colon = cred.find(':');
    d.user = std::string(cred.substr(0, colon));
    if (colon != std::string_view::npos) d.password = std::string(cred.substr(colon + 1));
    head = head.substr(at + 1);
  }
  if (!head.empty()) {
    auto open = head.find('(');
    std::string_view addr;
    if (open == std::string_view::npos) {
      d.net = std::string(head);
    } else {
      // Also guards the length below: with ")" last and "(" before it, size - open - 2 cannot go
      // under zero, and "tcp()" yields an empty address.
      if (head.back() != ')') return {Dsn{}, invalid("network address not terminated (missing closing brace)")};
      d.net = std::string(head.substr(0, open));
      addr = head.substr(open + 1, head.size() - open - 2);
    }
    if (d.net != "tcp" && d.net != "unix")
      return {Dsn{}, invalid("unknown network " + quotable.quote(head.substr(0, d.net.size()), d.net))};
    if (auto err = parseAddress(addr, d)) return {Dsn{}, err};
  }
  if (d.net == "unix" && d.socket.empty()) d.socket = "/tmp/mysql.sock";
  return {std::move(d), {}};
}

}  // namespace platform::mysql
