/*
 * Makes a CA-signed and a self-signed certificate for the same names, so that they differ in who
 * vouches for them, and sets the environment that OpenSSL reads its default trust from.
 */
#include "support/http_test_ca.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_ca.h"

namespace testsupport {

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
  const TestCa ca = MakeTestCa(dir, {"localhost", "127.0.0.1"});
  std::vector<std::string> self{"req", "-x509"};
  self.insert(self.end(), kTestEcKey.begin(), kTestEcKey.end());
  self.insert(self.end(), {"-keyout", "self.key", "-out", "self.pem", "-days", "3", "-subj", "/CN=localhost", "-addext",
                           "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  RunOpenssl(self, dir);
  return {ca.ca_cert, ca.server_cert, ca.server_key, dir / "self.pem", dir / "self.key"};
}

void TrustTestCa(const TestCertificates& certs) {
  setenv("SSL_CERT_FILE", certs.ca_cert.c_str(), 1);
  // An inherited SSL_CERT_DIR would let further certificates be trusted besides the test CA.
  unsetenv("SSL_CERT_DIR");
}

}  // namespace testsupport
