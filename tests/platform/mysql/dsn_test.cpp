/*
 * Runs the connection-string parser over tables of texts and compares the parts it returns, with
 * no server involved. Accepted forms are checked field by field, including the defaults for parts
 * left out. Refused forms must give an error that starts with a fixed prefix and repeats no piece
 * of the credentials. Further tables cover the TLS modes and the duration parser, whose syntax the
 * timeout parameters also use.
 */
#include "platform/mysql/dsn.h"

#include <gtest/gtest.h>

namespace platform::mysql {
namespace {

using namespace std::chrono_literals;

// One accepted text and the parts expected from it. The members are filled by position, so the
// order here is the order in the table; rows that stop early expect UTC and no time parsing.
struct Valid {
  const char* name;
  const char* text;
  std::string user, password, net, host;
  unsigned port;
  std::string socket, db;
  std::string loc = "UTC";
  bool parse_time = false;
};

TEST(ParseDsn, AcceptsTheDeploymentForms) {
  const Valid cases[] = {
      {"full tcp", "root:secret@tcp(10.0.0.5:3307)/orvane?charset=utf8&loc=Local&parseTime=true", "root", "secret",
       "tcp", "10.0.0.5", 3307, "", "orvane", "Local", true},
      {"no params", "u:p@tcp(db.example:3306)/edb", "u", "p", "tcp", "db.example", 3306, "", "edb"},
      {"user only", "u@tcp(h:1)/d", "u", "", "tcp", "h", 1, "", "d"},
      {"no credentials", "tcp(h:33)/d", "", "", "tcp", "h", 33, "", "d"},
      {"no address", "u:p@/d", "u", "p", "tcp", "127.0.0.1", 3306, "", "d"},
      {"bare", "/d", "", "", "tcp", "127.0.0.1", 3306, "", "d"},
      {"tcp without address", "u:p@tcp/d", "u", "p", "tcp", "127.0.0.1", 3306, "", "d"},
      {"host without port", "u:p@tcp(h)/d", "u", "p", "tcp", "h", 3306, "", "d"},
      {"ipv6", "u:p@tcp([::1]:3310)/d", "u", "p", "tcp", "::1", 3310, "", "d"},
      {"unix", "u:p@unix(/run/mysqld/mysqld.sock)/d?loc=UTC", "u", "p", "unix", "127.0.0.1", 3306,
       "/run/mysqld/mysqld.sock", "d"},
      {"password with @ / : ?", "u:p@s/s:w?rd@tcp(h:1)/d", "u", "p@s/s:w?rd", "tcp", "h", 1, "", "d"},
      {"empty database", "u:p@tcp(h:1)/", "u", "p", "tcp", "h", 1, "", ""},
      {"zone percent-encoded", "u:p@tcp(h:1)/d?loc=Asia%2FShanghai", "u", "p", "tcp", "h", 1, "", "d", "Asia/Shanghai"},
      {"unknown parameter ignored", "u:p@tcp(h:1)/d?allowNativePasswords=true&parseTime=1", "u", "p", "tcp", "h", 1, "",
       "d", "UTC", true},
      {"parseTime false", "u:p@tcp(h:1)/d?parseTime=false", "u", "p", "tcp", "h", 1, "", "d", "UTC", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ParseDsn(c.text);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value.user, c.user);
    EXPECT_EQ(r.value.password, c.password);
    EXPECT_EQ(r.value.net, c.net);
    // The unix row lists a host and port only to fill its positions; they are not compared, just
    // as the socket is not for tcp.
    if (c.net == "tcp") {
      EXPECT_EQ(r.value.host, c.host);
      EXPECT_EQ(r.value.port, c.port);
    } else {
      EXPECT_EQ(r.value.socket, c.socket);
    }
    EXPECT_EQ(r.value.db_name, c.db);
    EXPECT_EQ(r.value.loc, c.loc);
    EXPECT_EQ(r.value.parse_time, c.parse_time);
  }
}

TEST(ParseDsn, ReadsCharsetsAndTimeouts) {
  auto r = ParseDsn("u:p@tcp(h:1)/d?charset=utf8mb4,utf8&timeout=1m30s&readTimeout=500ms&writeTimeout=2s");
  ASSERT_FALSE(r.err) << r.err.text();
  // The order of the names is kept, with utf8mb4 first.
  EXPECT_EQ(r.value.charsets, (std::vector<std::string>{"utf8mb4", "utf8"}));
  // 1m30s is 60 s plus 30 s.
  EXPECT_EQ(r.value.timeout, 90s);
  EXPECT_EQ(r.value.read_timeout, 500ms);
  EXPECT_EQ(r.value.write_timeout, 2s);
}

TEST(ParseDsn, RejectsMalformedTextsWithoutShowingThePassword) {
  // Some rows have no "@" at all, where the credentials end up in the place of a network, an
  // address or a parameter value that an error might quote.
  const std::pair<const char*, const char*> cases[] = {
      {"no slash", "u:Hunter2Secret@tcp(h:1)"},
      {"unterminated address", "u:Hunter2Secret@tcp(h:1/d"},
      {"unknown network", "u:Hunter2Secret@udp(h:1)/d"},
      {"bad port", "u:Hunter2Secret@tcp(h:port)/d"},
      {"port out of range", "u:Hunter2Secret@tcp(h:70000)/d"},
      {"bad bool", "u:Hunter2Secret@tcp(h:1)/d?parseTime=yes"},
      {"bad duration", "u:Hunter2Secret@tcp(h:1)/d?timeout=10"},
      {"bad unit", "u:Hunter2Secret@tcp(h:1)/d?readTimeout=3days"},
      {"parameter without value", "u:Hunter2Secret@tcp(h:1)/d?parseTime"},
      {"bad escape", "u:Hunter2Secret@tcp(h:1)/d?loc=Asia%2"},
      {"unknown tls value", "u:Hunter2Secret@tcp(h:1)/d?tls=custom"},
      {"no @, a network of credentials", "u:Hunter2Secret/d"},
      {"no @, credentials and an address", "u:Hunter2Secret(h:1)/d"},
      {"no @, credentials in a parameter", "tcp(h:1)/d?parseTime=Hunter2Secret"},
      {"@ in the password, bad tail", "u:Hunter2@Secret@udp(h:1)/d"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    auto r = ParseDsn(text);
    ASSERT_TRUE(r.err);
    const std::string& err = r.err.text();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(err.rfind("invalid DSN: ", 0), 0u) << err;
    // No piece of what may be a credential: everything before the last "@", or the password itself.
    const std::string_view t = text;
    // The last "@" is used because a password may contain one: for "u:Hunter2@Secret@udp(h:1)/d"
    // the secret part is "u:Hunter2@Secret".
    const auto at = t.rfind('@');
    const std::string_view secret = at == std::string_view::npos ? "Hunter2Secret" : t.substr(0, at);
    // Slides a window of five characters over the secret, so a partial leak fails too. The 16
    // characters of "u:Hunter2@Secret" give 12 windows. Adding 5 to i, and not subtracting it from
    // the size, keeps a short secret from wrapping round.
    for (std::size_t i = 0; i + 5 <= secret.size(); ++i)
      EXPECT_EQ(err.find(secret.substr(i, 5)), std::string::npos) << err;
  }
}

TEST(ParseDsn, ReadsTheTlsModes) {
  // The empty entry stands for a string without parameters, where TLS is off.
  const std::pair<const char*, Tls> cases[] = {
      {"", Tls::Off},
      {"?tls=false", Tls::Off},
      {"?tls=true", Tls::Verify},
      {"?tls=skip-verify", Tls::SkipVerify},
      {"?tls=preferred", Tls::Preferred},
  };
  for (const auto& [params, want] : cases) {
    SCOPED_TRACE(params);
    auto r = ParseDsn(std::string("u:p@tcp(h:1)/d") + params);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value.tls, want);
  }
}

TEST(ParseDuration, ReadsTheUnitsAndSums) {
  // Units add up and may have fractions: 1h2m3s is 3600 + 120 + 3 = 3723 s, and 1.5h is 90 min.
  const std::pair<const char*, std::chrono::milliseconds> cases[] = {
      {"0", 0ms}, {"30s", 30s}, {"1.5h", 90min}, {"1h2m3s", 3723s}, {"250ms", 250ms}, {"2000us", 2ms}};
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    auto r = ParseDuration(text);
    ASSERT_FALSE(r.err);
    EXPECT_EQ(r.value, want);
  }
  EXPECT_TRUE(ParseDuration("").err);
  EXPECT_TRUE(ParseDuration("s").err);
  // Zero is the one number accepted without a unit in these cases; 5 is refused because it could
  // mean anything.
  EXPECT_TRUE(ParseDuration("5").err);
}

}  // namespace
}  // namespace platform::mysql
