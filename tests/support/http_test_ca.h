// The certificates of the HTTPS tests: the test CA (support/test_ca.h) with a server certificate it
// signed for 127.0.0.1 and localhost, and a self-signed one it did not.
#pragma once

#include <filesystem>

namespace testsupport {

struct TestCertificates {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert, server_key;            // signed by the CA
  std::filesystem::path self_signed_cert, self_signed_key;  // trusted by nobody
};

// Writes the files into `dir`; throws std::runtime_error when openssl fails.
TestCertificates MakeTestCertificates(const std::filesystem::path& dir);

// Points SSL_CERT_FILE of this process at the CA, so verification stays on and trusts it.
void TrustTestCa(const TestCertificates& certs);

}  // namespace testsupport
