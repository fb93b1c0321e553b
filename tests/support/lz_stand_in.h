// A local stand-in for the commodity provider: the information interfaces over plain HTTP (form
// posts signed with a token), the open price interface over HTTPS with the test CA's certificate.
// It checks each request the way the provider does — account name and password, and for the
// information interfaces the token MD5(account name + timestamp + MD5(password)) — answers from
// bodies the test sets, and records every request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "support/test_ca.h"
#include "tovrel_tools/http/lz_records.h"

namespace testsupport {

struct LzSeenRequest {
  std::string method, path;
  std::string target;                         // path and query exactly as sent
  std::string body;                           // exactly as sent
  std::map<std::string, std::string> params;  // form fields or query keys, decoded
  bool signedOk = false;                      // the provider's checks passed
  std::string key;                            // the answer key it was served from ("" when refused)
};

// Served on the server's worker threads: `mu_` guards `answers_` and `seen_`.
class LzStandIn {
 public:
  LzStandIn(std::string username, std::string password, const TestCa& ca);
  ~LzStandIn();
  LzStandIn(const LzStandIn&) = delete;
  LzStandIn& operator=(const LzStandIn&) = delete;

  std::string infoUrl() const;     // http://127.0.0.1:port
  std::string openapiUrl() const;  // https://127.0.0.1:port

  // The body served under `key`: "list"; "detail/<id>/<page>"; "product/<type>"; "price/<id>".
  // A key without a body gets a successful empty answer (for the values, one page of none).
  void Answer(const std::string& key, std::string body);
  // The body served for every page of indicator `unitId` that has no answer of its own.
  void AnswerEveryPage(long unitId, std::string body);
  std::vector<LzSeenRequest> Requests() const;
  void Forget();  // answers and record

 private:
  void serve(const httplib::Request& req, httplib::Response& res, bool info);

  std::string username_, password_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> answers_;
  std::vector<LzSeenRequest> seen_;
  std::unique_ptr<TestHttpServer> info_, openapi_;
};

// MD5 of `text` in lower-case hex, computed here with OpenSSL alone.
std::string LzStandInMd5(const std::string& text);

// One price as the provider's price interface writes it, key by key.
nlohmann::json LzPriceJson(const tovrel_tools::http::LzPriceData& p);

}  // namespace testsupport
