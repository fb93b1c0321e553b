// A throwaway certificate authority for TLS tests, made with the openssl command line: a CA
// certificate and a server certificate (with key) for the given names, under a folder of the test's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct TestCa {
  std::filesystem::path ca_cert;      // PEM, the root a client should trust
  std::filesystem::path server_cert;  // PEM, signed by the CA
  std::filesystem::path server_key;   // PEM, unencrypted
};

// `names` are DNS names or IPv4 addresses put into the server certificate's subjectAltName.
// Throws std::runtime_error (with openssl's output) when a step fails.
TestCa MakeTestCa(const std::filesystem::path& dir, const std::vector<std::string>& names = {"localhost", "127.0.0.1"});

// Runs /usr/bin/openssl with `args` in `cwd`; throws std::runtime_error (with its output) on failure.
void RunOpenssl(const std::vector<std::string>& args, const std::filesystem::path& cwd);

// The key options of every certificate made here: a fresh P-256 key, unencrypted.
extern const std::vector<std::string> kTestEcKey;

}  // namespace testsupport
