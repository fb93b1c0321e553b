// The TLS modes of a connection string against a server that offers TLS with a test CA's certificate:
// verified against SSL_CERT_FILE (or the system roots, which do not know the test CA), unverified, or
// taken when offered.
#include "platform/mysql/connection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/mysql/pool.h"
#include "support/mariadb_tls_server.h"

namespace platform::mysql {
namespace {

// The cipher of the pool's connection, "" for plain text; the error when it cannot connect.
Result<std::string> cipherOver(const std::string& dsn) {
  auto pool = Pool::Open(dsn);
  if (pool.err) return {"", pool.err};
  auto rows = pool.value->Query("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
  if (rows.err) return {"", rows.err};
  if (!rows.value.Next()) return {"", Error("no status row")};
  return {std::get<std::string>(rows.value.Row()[1]), {}};
}

TEST(ConnectionTls, ModesAgainstAServerWithATestCertificate) {
  testsupport::TlsMariaDb server;
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = "u:p@tcp(127.0.0.1:" + std::to_string(server.port()) + ")/?timeout=10s&tls=";
  struct Case {
    const char* name;
    const char* tls;
    bool trust_test_ca;  // SSL_CERT_FILE names the test CA; otherwise the system roots count
    const char* err;     // the start of the error, "" when it connects encrypted
  } cases[] = {
      {"verified against SSL_CERT_FILE", "true", true, ""},
      {"unknown to the system roots", "true", false, "Error 2026 (HY000): "},
      {"skip-verify takes any certificate", "skip-verify", false, ""},
      {"preferred encrypts when offered", "preferred", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.trust_test_ca)
      setenv("SSL_CERT_FILE", server.ca().ca_cert.c_str(), 1);
    else
      unsetenv("SSL_CERT_FILE");
    auto cipher = cipherOver(base + c.tls);
    if (*c.err) {
      ASSERT_TRUE(cipher.err);
      EXPECT_EQ(cipher.err.text().rfind(c.err, 0), 0u) << cipher.err.text();
    } else {
      ASSERT_FALSE(cipher.err) << cipher.err.text();
      EXPECT_FALSE(cipher.value.empty());
    }
  }
  unsetenv("SSL_CERT_FILE");
  auto plain = cipherOver(base + "false");
  ASSERT_FALSE(plain.err) << plain.err.text();
  EXPECT_EQ(plain.value, "");
}

}  // namespace
}  // namespace platform::mysql
