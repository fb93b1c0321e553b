/*
 * Plays the WeChat API over HTTPS. A request is recorded first, then answered from the front of
 * the matching script queue, with a default success if that queue is empty, or with 404 for an
 * unknown path. Requests arrive on the server's threads while the test queues answers and reads
 * results, so both sides take the same mutex, and the getters return copies.
 */
#include "support/wechat_stand_in.h"

#include <cstdio>

namespace testsupport {

WechatStandIn::WechatStandIn(const TestCertificates& certs)
    : server_(std::make_unique<TestHttpServer>(
          [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }, certs.server_cert,
          certs.server_key)) {}

WechatStandIn::~WechatStandIn() {
  {
    // Setting the flag under the lock means a handler cannot miss it between testing it and going
    // to sleep. Held requests must be let go before the server is stopped, or their threads would
    // stay blocked.
    std::lock_guard lock(mu_);
    released_ = true;
  }
  release_.notify_all();
  server_.reset();
}

std::string WechatStandIn::url() const { return server_->url(); }

void WechatStandIn::ScriptToken(Answer answer) {
  std::lock_guard lock(mu_);
  tokenScript_.push_back(std::move(answer));
}

void WechatStandIn::ScriptSend(Answer answer) {
  std::lock_guard lock(mu_);
  sendScript_.push_back(std::move(answer));
}

void WechatStandIn::handle(const httplib::Request& req, httplib::Response& res) {
  std::unique_lock lock(mu_);
  // Recorded before an answer is chosen, so held and unknown requests show up too.
  seen_.push_back({req.method, req.target, req.body, req.get_header_value("Content-Type")});
  Answer answer;
  if (req.method == "GET" && req.path == kTokenPath) {
    if (!tokenScript_.empty()) {
      answer = tokenScript_.front();
      tokenScript_.pop_front();
    } else {
      char token[64];
      // Numbered by the tokens issued so far: the first contains "0001". Scripted answers do not
      // advance the count.
      std::snprintf(token, sizeof token, "WXTOKEN-%04zu-9f8e7d6c5b4a3f2e1d0c", issued_.size() + 1);
      issued_.push_back(token);
      answer.body = std::string("{\"access_token\":\"") + token + "\",\"expires_in\":7200}";
    }
  } else if (req.method == "POST" && req.path == kSendPath) {
    // Scripted sends count as well: if the first is scripted, the second gets msgid 1002.
    ++sends_;
    if (!sendScript_.empty()) {
      answer = sendScript_.front();
      sendScript_.pop_front();
    } else {
      answer.body = "{\"errcode\":0,\"errmsg\":\"ok\",\"msgid\":" + std::to_string(1000 + sends_) + "}";
    }
  } else {
    answer = {404, "{\"errcode\":404,\"errmsg\":\"no such path\"}", false};
  }
  if (answer.silent) {
    // The wait gives up the mutex while it sleeps, so other requests and the getters carry on.
    release_.wait(lock, [this] { return released_; });
    return;
  }
  res.status = answer.status;
  res.set_content(answer.body, "application/json");
}

std::vector<WechatRequest> WechatStandIn::Requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

std::vector<WechatRequest> WechatStandIn::withPath(const std::string& path) const {
  std::vector<WechatRequest> out;
  // Requests() takes the mutex and returns a copy. Locking here as well would deadlock, as the
  // mutex is not recursive.
  for (auto& r : Requests()) {
    // The path must end the target or be followed by a query: "/cgi-bin/token?a=1" matches,
    // "/cgi-bin/tokens" does not.
    if (r.target.compare(0, path.size(), path) == 0 && (r.target.size() == path.size() || r.target[path.size()] == '?'))
      out.push_back(r);
  }
  return out;
}

std::vector<WechatRequest> WechatStandIn::TokenRequests() const { return withPath(kTokenPath); }
std::vector<WechatRequest> WechatStandIn::SendRequests() const { return withPath(kSendPath); }

std::vector<std::string> WechatStandIn::SendBodies() const {
  std::vector<std::string> out;
  for (const auto& r : SendRequests()) out.push_back(r.body);
  return out;
}

std::vector<std::string> WechatStandIn::IssuedTokens() const {
  std::lock_guard lock(mu_);
  return issued_;
}

}  // namespace testsupport
