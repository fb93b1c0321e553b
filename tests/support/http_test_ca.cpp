#include "support/http_test_ca.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/process.h"

namespace testsupport {

namespace {

void openssl(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/openssl");
  ProcessResult r = RunProcess(args, dir);
  if (r.exit_status != 0) {
    std::fprintf(stderr, "openssl %s failed: %s\n", args[1].c_str(), r.err.c_str());
    std::abort();
  }
}

const std::vector<std::string> kEcKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& dir) {
  TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key", dir / "self.pem", dir / "self.key"};
  openssl(dir, join({"req", "-x509"}, join(kEcKey, {"-keyout", "ca.key", "-out", "ca.pem", "-days", "3", "-subj",
                                                    "/CN=orvane test CA", "-addext",
                                                    "basicConstraints=critical,CA:TRUE", "-addext",
                                                    "keyUsage=critical,keyCertSign,cRLSign"})));
  openssl(dir, join({"req"}, join(kEcKey, {"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"})));
  WriteFile(dir / "server.ext",
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "server.pem", "-days", "3", "-extfile", "server.ext"});
  openssl(dir, join({"req", "-x509"}, join(kEcKey, {"-keyout", "self.key", "-out", "self.pem", "-days", "3", "-subj",
                                                    "/CN=localhost", "-addext",
                                                    "subjectAltName=IP:127.0.0.1,DNS:localhost"})));
  return c;
}

void TrustTestCa(const TestCertificates& certs) {
  setenv("SSL_CERT_FILE", certs.ca_cert.c_str(), 1);
  unsetenv("SSL_CERT_DIR");
}

}  // namespace testsupport
