/*
 * Makes the certificates by running the openssl tool step by step: a self-signed CA, a server key
 * with its signing request, an extension file, and the signature that joins them. The order
 * matters, as the signing step reads files the earlier ones left in the folder. Their names are
 * relative, so each command runs with that folder as its working directory.
 */
#include "support/test_ca.h"

#include <stdexcept>

#include "support/process.h"

namespace testsupport {
namespace {

bool isIpv4(const std::string& s) { return s.find_first_not_of("0123456789.") == std::string::npos; }

}  // namespace

const std::vector<std::string> kTestEcKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

void RunOpenssl(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult r = RunProcess(argv, cwd);
  if (r.exit_status != 0) throw std::runtime_error("openssl " + args.front() + " failed: " + r.err);
}

TestCa MakeTestCa(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> ca{"req", "-x509"};
  ca.insert(ca.end(), kTestEcKey.begin(), kTestEcKey.end());
  ca.insert(ca.end(), {"-keyout", "ca.key", "-out", "ca.pem", "-days", "3", "-subj", "/CN=Orvane Test CA", "-addext",
                       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  RunOpenssl(ca, dir);

  std::vector<std::string> csr{"req"};
  csr.insert(csr.end(), kTestEcKey.begin(), kTestEcKey.end());
  // The first name becomes the subject, so `names` must not be empty.
  csr.insert(csr.end(), {"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + names.front()});
  RunOpenssl(csr, dir);

  std::string san = "subjectAltName=";
  for (std::size_t i = 0; i < names.size(); ++i) {
    san += (i ? "," : "") + std::string(isIpv4(names[i]) ? "IP:" : "DNS:") + names[i];
  }
  WriteFile(dir / "server.ext", san +
                                    "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                    "extendedKeyUsage=serverAuth\n");
  // The names and usages come from the extension file, since the request itself carries none of
  // them.
  RunOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
              "server.pem", "-days", "3", "-extfile", "server.ext"},
             dir);
  return {dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

}  // namespace testsupport
