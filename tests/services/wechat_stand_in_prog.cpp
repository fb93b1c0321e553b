// The WeChat stand-in as a program of its own, for a local stack: makes a test CA and a server
// certificate for 127.0.0.1 in DIR, serves the stand-in on an ephemeral loopback port and prints
//   url https://127.0.0.1:PORT      (the service's wx_api_url)
//   ca DIR/ca.pem                   (SSL_CERT_FILE of the service, so it trusts the stand-in)
// It answers every token request with a fresh token and every template send with success, until
// SIGINT or SIGTERM; it then writes what it received to DIR/requests.txt, one request a line
// (method, target, body), and ends.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "support/http_test_ca.h"
#include "support/wechat_stand_in.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so every thread blocks them
  try {
    const std::string dir = argv[1];
    const auto certs = testsupport::MakeTestCertificates(dir);
    testsupport::WechatStandIn wx(certs);
    std::printf("url %s\nca %s\n", wx.url().c_str(), certs.ca_cert.c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    std::ofstream out(dir + "/requests.txt");
    for (const auto& r : wx.Requests()) out << r.method << ' ' << r.target << ' ' << r.body << '\n';
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wechat stand-in: %s\n", e.what());
    return 1;
  }
  return 0;
}
