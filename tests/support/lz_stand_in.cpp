/*
 * Stands in for a price data service with two local servers, one plain HTTP and one HTTPS, which
 * both hand their requests to serve. There the credentials are checked, routeOf turns path and
 * parameters into an answer key, and the body comes from answers_ or from the route's fallback.
 * Each request is recorded with the outcome of its check. The mutex mu_ guards answers_ and seen_,
 * which the server threads share with the test thread.
 */
#include "support/lz_stand_in.h"

#include <openssl/evp.h>

#include <cstdio>

namespace testsupport {
namespace {

// The two interfaces type "code" differently: a string here, a number in the refusal below. The
// fallbacks in routeOf keep the same difference.
constexpr const char* kInfoRefused = R"({"code":"0","msg":"token error"})";
constexpr const char* kPriceRefused = R"({"code":0,"msg":"auth error","data":[]})";

// A missing parameter and an empty one both read as "", so serve refuses an absent timestamp just
// like an empty one.
std::string param(const std::map<std::string, std::string>& p, const std::string& key) {
  auto it = p.find(key);
  return it == p.end() ? "" : it->second;
}

// Which answer a checked request is served from, and what it gets when none was set.
struct Route {
  std::string key;
  std::string fallback;
};

// A detail request with id 101 and page 2 gets the key "detail/101/2". An unknown path gets an
// empty key, which serve answers with the refusal body.
Route routeOf(const std::string& path, const std::map<std::string, std::string>& p) {
  if (path == "/cust/interfacenew/getProductUnitListNew") return {"list", R"({"code":"1","msg":"","data":[]})"};
  if (path == "/cust/interfacenew/getProductUnitDetailNew") {
    return {"detail/" + param(p, "id") + "/" + param(p, "page"), R"({"code":"1","msg":"","page":1,"data":[]})"};
  }
  if (path == "/price/getProduct") return {"product/" + param(p, "type"), R"({"code":1,"msg":"","data":[]})"};
  if (path == "/price/getPrice") return {"price/" + param(p, "id"), R"({"code":1,"msg":"","data":[]})"};
  return {"", ""};
}

}  // namespace

std::string LzStandInMd5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
  std::string hex;
  // Room for two hex digits and the terminating null. The 16 bytes of an MD5 digest thus give 32
  // lower-case characters.
  char b[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", digest[i]);
    hex += b;
  }
  return hex;
}

LzStandIn::LzStandIn(std::string username, std::string password, const TestCa& ca)
    : username_(std::move(username)), password_(std::move(password)) {
  // The servers call serve from their own threads as soon as they run, so the credentials are set
  // earlier, in the initializer list.
  info_ = std::make_unique<TestHttpServer>(
      [this](const httplib::Request& req, httplib::Response& res) { serve(req, res, true); });
  info_->KeepAlive();
  openapi_ = std::make_unique<TestHttpServer>(
      [this](const httplib::Request& req, httplib::Response& res) { serve(req, res, false); }, ca.server_cert,
      ca.server_key);
}

LzStandIn::~LzStandIn() = default;

std::string LzStandIn::infoUrl() const { return info_->url(); }
std::string LzStandIn::openapiUrl() const { return openapi_->url(); }

void LzStandIn::serve(const httplib::Request& req, httplib::Response& res, bool info) {
  LzSeenRequest seen{req.method, req.path, req.target, req.body, {}, false, ""};
  for (const auto& [k, v] : req.params) seen.params[k] = v;  // form fields and query keys alike
  const auto& p = seen.params;
  bool ok = param(p, "username") == username_ && param(p, "password") == password_;
  if (info) {
    // The token is the MD5 of user name, timestamp and the hex MD5 of the password, joined without
    // separators: user "u" at timestamp "5" hashes "u5" followed by 32 hex digits.
    const std::string token = LzStandInMd5(username_ + param(p, "timestamp") + LzStandInMd5(password_));
    ok = ok && req.method == "POST" && !param(p, "timestamp").empty() && param(p, "token") == token;
  } else {
    ok = ok && req.method == "GET";
  }
  seen.signedOk = ok;
  const Route route = routeOf(req.path, p);
  // The refusal is the default, replaced only when the check passed and the path is known.
  std::string body = info ? kInfoRefused : kPriceRefused;
  if (ok && !route.key.empty()) {
    seen.key = route.key;
    // This lock ends with the block, before the one below is taken; std::mutex cannot be locked
    // twice by the same thread.
    std::lock_guard lock(mu_);
    auto it = answers_.find(route.key);
    if (it == answers_.end() && req.path == "/cust/interfacenew/getProductUnitDetailNew") {
      it = answers_.find("detail/" + param(p, "id") + "/*");
    }
    body = it == answers_.end() ? route.fallback : it->second;
  }
  {
    std::lock_guard lock(mu_);
    // Recorded before the response leaves, so a client that has its answer finds the request in
    // Requests().
    seen_.push_back(std::move(seen));
  }
  res.set_content(body, "application/json;charset=UTF-8");
}

void LzStandIn::Answer(const std::string& key, std::string body) {
  std::lock_guard lock(mu_);
  answers_[key] = std::move(body);
}

void LzStandIn::AnswerEveryPage(long unitId, std::string body) {
  Answer("detail/" + std::to_string(unitId) + "/*", std::move(body));
}

std::vector<LzSeenRequest> LzStandIn::Requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

// Drops the set answers along with the recorded requests, so known routes return to their
// fallbacks.
void LzStandIn::Forget() {
  std::lock_guard lock(mu_);
  answers_.clear();
  seen_.clear();
}

nlohmann::json LzPriceJson(const tovrel_tools::http::LzPriceData& p) {
  // The JSON library makes an object of this list because each element is a pair starting with a
  // string; one element of another shape would turn the whole into an array.
  return {{"id", p.Id},
          {"priceDate", p.PriceDate},
          {"memo", p.Memo},
          {"price", p.Price},
          {"cnyPrice", p.CnyPrice},
          {"zsyPrice", p.ZsyPrice},
          {"zshPrice", p.ZshPrice},
          {"lowPrice", p.LowPrice},
          {"highPrice", p.HighPrice},
          {"risePrice", p.RisePrice},
          {"tonPrice", p.TonPrice},
          {"priceType", p.PriceType},
          {"updateDate", p.UpdateDate}};
}

}  // namespace testsupport
