// A local HTTPS stand-in for the WeChat official-account API, on an ephemeral loopback port with a
// certificate of the test CA. It records every request (method, exact target, body, content type)
// and answers the token and template-send paths as scripted; unscripted requests get a fresh token
// (valid 7200 s) or a successful send. Any other path gets 404.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/http_test_ca.h"
#include "support/http_test_server.h"

namespace testsupport {

struct WechatRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string body;
  std::string content_type;
};

// Served on the server library's worker threads: `mu_` guards the scripts, the record and `released_`.
class WechatStandIn {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool silent = false;  // no answer: the request is held until the stand-in goes away
  };

  static constexpr const char* kTokenPath = "/cgi-bin/token";
  static constexpr const char* kSendPath = "/cgi-bin/message/template/send";

  explicit WechatStandIn(const TestCertificates& certs);
  ~WechatStandIn();
  WechatStandIn(const WechatStandIn&) = delete;
  WechatStandIn& operator=(const WechatStandIn&) = delete;

  std::string url() const;  // https://127.0.0.1:port

  void ScriptToken(Answer answer);  // the answer to the next token request not yet answered
  void ScriptSend(Answer answer);   // the same for template sends

  std::vector<WechatRequest> Requests() const;
  std::vector<WechatRequest> TokenRequests() const;
  std::vector<WechatRequest> SendRequests() const;
  // The bodies of the template sends, in order.
  std::vector<std::string> SendBodies() const;
  // The tokens handed out by unscripted token answers, in order.
  std::vector<std::string> IssuedTokens() const;

 private:
  void handle(const httplib::Request& req, httplib::Response& res);
  std::vector<WechatRequest> withPath(const std::string& path) const;

  mutable std::mutex mu_;
  std::condition_variable release_;
  bool released_ = false;
  std::deque<Answer> tokenScript_, sendScript_;
  std::vector<WechatRequest> seen_;
  std::vector<std::string> issued_;
  int sends_ = 0;
  std::unique_ptr<TestHttpServer> server_;  // last: stopped first
};

}  // namespace testsupport
