/*
 * Sends real requests to local HTTP and HTTPS servers and checks three things for each kind of
 * call: what the server received, what the caller got back, and what the request log holds. The
 * suite set-up prepares the certificates, the working folder and the log once, and the tests share
 * them. The log is never emptied between tests, so a check that something is absent relies on a
 * path or text used by that test alone. Servers that answer by script stand for good replies,
 * while raw ones send cut or no answers.
 */
#include "tovrel_tools/http/http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/httpclient/http_exchange.h"
#include "platform/secrets/secrets.h"
#include "support/http_raw_server.h"
#include "support/http_test_ca.h"
#include "support/http_test_server.h"
#include "support/process.h"
#include "tovrel_tools/http/lz_provider.h"
#include "tovrel_tools/http/lz_records.h"
#include "tovrel_tools/log/log.h"

namespace tovrel_tools::http {
namespace {

using testsupport::RawHttpServer;
using testsupport::TestHttpServer;

// The "&" and "+" have a meaning in forms, so the password arrives whole only if it is escaped;
// "s3cr" reads the same escaped or not, which suits a search of the log.
constexpr const char* kPassword = "s3cr&t+x";

// Runs in a scratch working directory, so the request log lands under its ./tovrellog/.
class HttpTest : public ::testing::Test {
 protected:
  // Proxy variables are cleared so that requests go straight to the local servers. The folder
  // changes before the request log is opened, since the log lands under the current folder.
  static void SetUpTestSuite() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    dir_ = new testsupport::TempDir("orvane-lz-http");
    std::filesystem::create_directories(dir_->path() / "certs");
    certs_ = testsupport::MakeTestCertificates(dir_->path() / "certs");
    testsupport::TrustTestCa(certs_);
    std::filesystem::current_path(dir_->path());
    tovrel_tools::log::InitRequestLog();
  }
  static void TearDownTestSuite() {
    // The process leaves the folder before deleting it, so that it does not stand in a removed
    // directory.
    std::filesystem::current_path("/");
    delete dir_;
  }
  // The time limits are process-wide; resetting them after each test keeps one test's short limits
  // from failing the next.
  void TearDown() override { platform::httpclient::SetTimeLimits({}); }

  // Everything the request log holds so far.
  static std::string requestLog() {
    // All log files under the folder are joined, so the text covers the whole suite so far and not
    // just the current test.
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_->path() / "tovrellog")) {
      if (e.is_regular_file() && e.path().string().ends_with(".http.log")) all += testsupport::ReadFile(e.path());
    }
    return all;
  }
  static bool logged(const std::string& text) { return requestLog().find(text) != std::string::npos; }

  // Both provider addresses get the same base, so one server can take the list calls and the price
  // calls alike.
  static LzAccount account(const std::string& base) { return {base, base, "lzu1", kPassword}; }

  // GoogleTest makes a new fixture object for each test, so what the suite shares has to be
  // static; the suite set-up and tear-down own the folder.
  static testsupport::TempDir* dir_;
  static testsupport::TestCertificates certs_;
};
testsupport::TempDir* HttpTest::dir_ = nullptr;
testsupport::TestCertificates HttpTest::certs_;

TEST_F(HttpTest, ContentTypeIsTheFirstParamUnlessAbsentOrEmpty) {
  TestHttpServer server(TestHttpServer::Answer(200, "text/plain", "ok"));
  struct Case {
    const char* name;
    // The table holds functions and not results, so each request is sent inside the loop, between
    // the two counts of requests.
    platform::Result<std::string> (*post)(const std::string& url);
    const char* want;
  } cases[] = {
      {"absent", [](const std::string& u) { return HttpPost(u, "a=1"); },
       "application/x-www-form-urlencoded;charset=utf-8"},
      {"empty", [](const std::string& u) { return HttpPost(u, "a=1", ""); },
       "application/x-www-form-urlencoded;charset=utf-8"},
      {"given", [](const std::string& u) { return HttpPost(u, "{}", "application/json"); }, "application/json"},
      {"given, more params", [](const std::string& u) { return HttpPost(u, "{}", "text/xml", "ignored"); }, "text/xml"},
      {"https path, absent", [](const std::string& u) { return HttpsPost(u, "a=1"); },
       "application/x-www-form-urlencoded;charset=utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = server.requests().size();
    auto r = c.post(server.url() + "/ct");
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, "ok");
    ASSERT_EQ(server.requests().size(), before + 1);
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Content-Type"), c.want);
  }
}

// An HTTP status of 500 is no error to the HTTP calls: the page comes back as the value with err
// unset. The failure shows only when the provider's decoder meets HTML, so callers must check that
// result as well.
TEST_F(HttpTest, ErrorStatusWithHtmlBodyIsReturnedAsABody) {
  const std::string page = "<html><body><h1>500 Internal Server Error</h1></body></html>";
  TestHttpServer server(TestHttpServer::Answer(500, "text/html", page));
  for (auto r : {HttpPost(server.url() + "/e500", "a=1"), Get(server.url() + "/e500")}) {
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, page);
    EXPECT_TRUE(DecodeLzProductInfoResp(r.value).err);
  }
}

TEST_F(HttpTest, PostChoosesTheHttpsPathOnlyForLowerCaseHttps) {
  TestHttpServer tls(TestHttpServer::Answer(200, "application/json", R"({"code":"1"})"), certs_.server_cert,
                     certs_.server_key);
  // Without keep-alive the shared client would also need a new connection per request, and the
  // comparison of ports below would show nothing.
  tls.KeepAlive();
  // The scheme is cut off so that the same host and port can be called with "https" and with
  // "HTTPS".
  const std::string host = tls.url().substr(std::string("https://").size());
  // The HTTPS path: a client of its own per call (a new connection each time), no compression asked.
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(Post("https://" + host + "/lower", "a=1").err);
  // A capitalised scheme goes through the shared client: one connection, compression asked.
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(Post("HTTPS://" + host + "/upper", "a=1").err);
  auto seen = tls.requests();
  ASSERT_EQ(seen.size(), 4u);
  // The remote port identifies the client's connection: two ports mean two connections, and an
  // equal pair means the connection was reused.
  EXPECT_NE(seen[0].remote_port, seen[1].remote_port);
  EXPECT_FALSE(seen[0].has("Accept-Encoding"));
  EXPECT_FALSE(seen[1].has("Accept-Encoding"));
  EXPECT_EQ(seen[2].remote_port, seen[3].remote_port);
  EXPECT_NE(seen[2].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpTest, PostWithHttpGoesThroughTheSharedClient) {
  TestHttpServer server(TestHttpServer::Answer(200, "text/plain", "ok"));
  // Keep-alive lets the second request reuse the first one's connection, which the equal ports
  // then prove.
  server.KeepAlive();
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(Post(server.url() + "/plain", "a=1").err);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].remote_port, seen[1].remote_port);
}

TEST_F(HttpTest, IndicatorListPostIsLoggedWithoutThePassword) {
  const std::string answer = R"({"msg":"","code":"1","data":[]})";
  TestHttpServer server(TestHttpServer::Answer(200, "application/json", answer));
  LzAccount a = account(server.url());
  // The signature is made once and used for both the form and the expected log entry, which must
  // carry the same timestamp.
  LzSignature sig = LzSign(a);
  const std::string form = EncodeForm(LzProductListForm(a, sig));
  auto r = Post(LzProductListUrl(a), form);
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value, answer);

  // The provider got the whole form, password included.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, form);
  EXPECT_EQ(server.requests()[0].path, "/cust/interfacenew/getProductUnitListNew");

  const std::string log = requestLog();
  // The logged form lacks the password and token pairs but keeps the timestamp and user name, in
  // the order they were sent.
  const std::string entry = " ms POST URL " + LzProductListUrl(a) + " DATA timestamp=" + sig.Timestamp +
                            "&username=lzu1 RESPONSE " + answer + "] \n\n";
  auto at = log.find(entry);
  ASSERT_NE(at, std::string::npos) << log;
  // The entry starts with the elapsed whole milliseconds.
  auto open = log.rfind('[', at);
  // Searching backwards from the entry finds the bracket that opens it; the text between the two
  // is the elapsed time, which must be digits only.
  ASSERT_NE(open, std::string::npos);
  const std::string ms = log.substr(open + 1, at - open - 1);
  EXPECT_FALSE(ms.empty());
  EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << ms;
  EXPECT_EQ(log.find("s3cr"), std::string::npos);
  EXPECT_EQ(log.find("password"), std::string::npos);
  EXPECT_EQ(log.find(sig.Token), std::string::npos);
}

TEST_F(HttpTest, PrintablePasswordsReachTheProviderWholeAndNoLogOrErrorText) {
  // The provider echoes what it got, as a provider reporting a bad request might.
  auto echo = [](const httplib::Request& req, httplib::Response& res) {
    // A POST gets its body back and a GET, which has none, its path and query, so the password
    // returns in either answer.
    res.set_content(req.method == "POST" ? req.body : req.target, "text/plain");
  };
  TestHttpServer info(echo);
  TestHttpServer open(echo, certs_.server_cert, certs_.server_key);
  int closed_port;
  {
    // The server is started and destroyed only to learn a port number; with nobody listening there
    // any more, a connection is refused.
    RawHttpServer gone(RawHttpServer::Reply(""));
    closed_port = gone.port();
  }
  const std::string refused = "https://127.0.0.1:" + std::to_string(closed_port);
  // All printable characters in one password, and each alone between letters.
  std::vector<std::string> passwords(1);
  // The loop runs from the blank (32) to "~" (126), which is 95 characters. That gives 96
  // passwords: one with all of them, and 95 such as "Qz&Qz".
  for (char c = ' '; c <= '~'; ++c) {
    passwords[0] += c;
    passwords.push_back(std::string("Qz") + c + "Qz");
  }
  for (const std::string& pw : passwords) {
    SCOPED_TRACE(pw);
    LzAccount a{info.url(), open.url(), "lzu1", pw};
    // The password is registered before the request, because the log can mask only secrets it
    // already knows when the entry is written.
    platform::secrets::Add(pw);  // as reading the settings does (LzAccountFromSettings)
    const LzSignature sig = LzSign(a);
    const std::string form = EncodeForm(LzProductListForm(a, sig));
    auto posted = Post(LzProductListUrl(a), form);
    ASSERT_FALSE(posted.err) << posted.err.text();
    EXPECT_EQ(info.requests().back().body, form);
    // The echo is written as received, but for the password in it, which the log's scrub of
    // registered secrets masks. The per-request token is no registered secret: our own form leaves
    // it out by its key, a body is never rewritten by key.
    EXPECT_TRUE(logged(" ms POST URL " + LzProductListUrl(a) + " DATA timestamp=" + sig.Timestamp +
                       "&username=lzu1 RESPONSE password=******&timestamp=" + sig.Timestamp + "&token=" + sig.Token +
                       "&username=lzu1] \n\n"))
        << requestLog().substr(requestLog().size() > 600 ? requestLog().size() - 600 : 0);

    auto got = Get(LzPriceProductUrl(a, "guonei"));
    ASSERT_FALSE(got.err) << got.err.text();
    ASSERT_FALSE(open.requests().empty()) << got.value;
    const auto seen = open.requests().back();
    // The query is compared in its decoded form, so "password=" is followed by the raw password.
    // The offset of 9 is the length of that key with its equals sign, and the length of pw bounds
    // the comparison, since the password may itself hold "&" or "=".
    const auto pos = seen.query.find("password=");
    ASSERT_NE(pos, std::string::npos);
    EXPECT_EQ(seen.query.substr(pos + 9, pw.size()), pw);  // the server's decoding of what was sent

    // Pointing the account at the closed port makes a URL with a password fail, which tests the
    // error text. The expected text drops the password pair and keeps the other parameters in
    // their order.
    a.OpenapiUrl = refused;
    auto failed = Get(LzPriceUrl(a, "oil", "2021-03-02", "2021-03-09", "4711"));
    ASSERT_TRUE(failed.err);
    EXPECT_TRUE(failed.err.text().starts_with("Get \"" + refused +
                                              "/price/getPrice?type=oil&username=lzu1&inStartDate=2021-03-02"
                                              "&inEndDate=2021-03-09&id=4711\": "))
        << failed.err.text();
  }
  const std::string log = requestLog();
  // Each search resumes one byte after the last hit, so every "password=" from the whole suite is
  // checked for the six asterisks after it.
  for (auto at = log.find("password="); at != std::string::npos; at = log.find("password=", at + 1)) {
    EXPECT_EQ(log.substr(at + std::strlen("password="), 6), "******") << log.substr(at, 40);
  }
  // The single-character passwords all begin with "Qz", so a mask that stopped at an odd character
  // would leave this behind.
  EXPECT_EQ(log.find("Qz"), std::string::npos);
}

// The HTTPS path writes the same kind of entry. The password pair is dropped by its key; this test
// registers no secret for the value "x".
TEST_F(HttpTest, HttpsPostIsLoggedToo) {
  TestHttpServer tls(TestHttpServer::Answer(200, "text/plain", "tls-answer"), certs_.server_cert, certs_.server_key);
  auto r = HttpsPost(tls.url() + "/logged-tls", "password=x&b=2");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_TRUE(logged(" ms POST URL " + tls.url() + "/logged-tls DATA b=2 RESPONSE tls-answer] \n\n"));
}

TEST_F(HttpTest, TransportFailuresReturnTheErrorAndLogNothing) {
  int closed_port;
  {
    RawHttpServer gone(RawHttpServer::Reply(""));
    closed_port = gone.port();
  }
  // This certificate is not signed by the test CA, so a client that verifies it must refuse the
  // connection.
  TestHttpServer self_signed(TestHttpServer::Answer(200, "text/plain", "never"), certs_.self_signed_cert,
                             certs_.self_signed_key);
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port);
  // Unlike the content type table, this one sends its requests while it is being built, and the
  // loop only looks at stored results. The passwords all start with "pw", so one search per error
  // text finds any of them, whether it came from the URL or the form.
  struct Case {
    const char* name;
    platform::Result<std::string> r;
    std::string prefix;
  } cases[] = {
      {"refused", HttpPost(refused + "/refused?password=pw1", "password=pw2&a=1"),
       "Post \"" + refused + "/refused\": "},
      {"refused get", Get(refused + "/price/getProduct?password=pw3&type=oil"),
       "Get \"" + refused + "/price/getProduct?type=oil\": "},
      {"self-signed", Post(self_signed.url() + "/self-signed", "password=pw4"),
       "Post \"" + self_signed.url() + "/self-signed\": "},
      {"malformed", HttpsPost("https://[::1/malformed", "password=pw5"), "Post \"https://[::1/malformed\": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.r.err);
    EXPECT_TRUE(c.r.value.empty());
    EXPECT_TRUE(c.r.err.text().starts_with(c.prefix)) << c.r.err.text();
    EXPECT_EQ(c.r.err.text().find("pw"), std::string::npos) << c.r.err.text();
  }
  // No request was recorded, which shows that the client gave up at the certificate, before it
  // sent the form with the password.
  EXPECT_TRUE(self_signed.requests().empty());
  const std::string log = requestLog();
  for (const char* path : {"/refused", "/self-signed", "/malformed"}) EXPECT_EQ(log.find(path), std::string::npos);
}

TEST_F(HttpTest, SilentServerTimesOut) {
  // Short limits let the test end quickly; TearDown puts the defaults back.
  platform::httpclient::SetTimeLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
  RawHttpServer server(RawHttpServer::NeverAnswer());
  auto post = Post(server.url() + "/silent", "a=1");
  auto get = Get(server.url() + "/silent-get");
  for (const auto* r : {&post, &get}) {
    ASSERT_TRUE(r->err);
    EXPECT_TRUE(r->value.empty());
    EXPECT_NE(r->err.text().find("Timeout"), std::string::npos) << r->err.text();
  }
  // "/silent" is also the start of "/silent-get", so this one search covers both calls.
  EXPECT_FALSE(logged("/silent"));
}

TEST_F(HttpTest, BodyCutOffPartWayIsReturnedAndLoggedWithTheReadError) {
  // The header promises 100 bytes but only 15 follow, so the client sees the body end too early.
  RawHttpServer server(RawHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":\"1\",\"da"));
  auto r = HttpPost(server.url() + "/cut", "a=1");
  ASSERT_TRUE(r.err);
  // The error and the partial body come back together, so a value that is not empty does not mean
  // success; callers must look at err first.
  EXPECT_EQ(r.value, "{\"code\":\"1\",\"da");
  EXPECT_TRUE(r.err.text().starts_with("Post \"" + server.url() + "/cut\": reading the body: ")) << r.err.text();
  // An entry is written although the call failed: once part of an answer has arrived the POST is
  // logged, whereas a POST with no answer leaves no trace.
  EXPECT_TRUE(logged(" ms POST URL " + server.url() + "/cut DATA a=1 RESPONSE {\"code\":\"1\",\"da] \n\n"));

  auto g = Get(server.url() + "/cut-get");
  ASSERT_TRUE(g.err);
  EXPECT_EQ(g.value, "{\"code\":\"1\",\"da");
}

TEST_F(HttpTest, GetSendsThePlainRequestAndLogsNothing) {
  // The raw server keeps the request as sent, which allows the request line to be compared before
  // any decoding. Its 404 counts as an answer, so the body "missing" is returned without an error.
  RawHttpServer server(RawHttpServer::Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing"));
  LzAccount a = account(server.url());
  auto r = Get(LzPriceProductUrl(a, "guonei"));
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value, "missing");
  ASSERT_EQ(server.requests().size(), 1u);
  // The password "s3cr&t+x" is sent as "s3cr%26t%2Bx"; left as they are, the "&" would end the
  // value and the "+" would be read as a blank.
  EXPECT_TRUE(server.requests()[0].starts_with(
      "GET /price/getProduct?password=s3cr%26t%2Bx&type=guonei&username=lzu1 HTTP/1.1\r\n"))
      << server.requests()[0];
  EXPECT_FALSE(logged("/price/getProduct"));
}

TEST_F(HttpTest, PostJsonSendsTheBodyAsJsonAndLogsNothing) {
  RawHttpServer server(RawHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"errcode\":0}"));
  const auto r = PostJson(server.url() + "/send?access_token=tok-1", "{\"touser\":\"a\"}");
  ASSERT_FALSE(r.err) << r.err.text();
  // The arrived flag says that an answer came, separately from err, which also covers an answer
  // that broke off.
  EXPECT_TRUE(r.arrived);
  EXPECT_EQ(r.body, "{\"errcode\":0}");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string sent = server.requests()[0];
  EXPECT_TRUE(sent.starts_with("POST /send?access_token=tok-1 HTTP/1.1\r\n")) << sent;
  EXPECT_NE(sent.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << sent;
  // The JSON directly follows the blank line that ends the headers, so the body was sent unescaped
  // and nothing was added to it.
  EXPECT_TRUE(sent.ends_with("\r\n\r\n{\"touser\":\"a\"}")) << sent;
  EXPECT_FALSE(logged("/send"));
}

// A request that got no answer is told from a body cut off part way; neither error text shows the token.
TEST_F(HttpTest, PostJsonTellsNoAnswerFromACutBody) {
  int closed_port;
  {
    RawHttpServer gone(RawHttpServer::Reply(""));
    closed_port = gone.port();
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port);
  // Six of the promised 100 bytes are sent, so this case has both an error and a partial body.
  RawHttpServer cut(RawHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"errc"));
  RawHttpServer silent(RawHttpServer::NeverAnswer());
  // Each case has err set, so only the flag tells them apart: true for the cut body, false for the
  // refused and the silent one. The requests run while the table is built.
  struct Case {
    const char* name;
    platform::httpclient::Response r;
    bool arrived;
    std::string body;
    std::string prefix;
  } cases[] = {
      {"refused", PostJson(refused + "/send?access_token=tok-2", "{}"), false, "", "Post \"" + refused + "/send\": "},
      {"cut", PostJson(cut.url() + "/send?access_token=tok-3", "{}"), true, "{\"errc",
       "Post \"" + cut.url() + "/send\": reading the body: "},
      // Its own limits, not the process-wide two minutes.
      {"silent",
       PostJson(silent.url() + "/send?access_token=tok-4", "{}",
                platform::httpclient::TimeLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)}),
       false, "", "Post \"" + silent.url() + "/send\": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.r.err);
    EXPECT_EQ(c.r.arrived, c.arrived);
    EXPECT_EQ(c.r.body, c.body);
    EXPECT_TRUE(c.r.err.text().starts_with(c.prefix)) << c.r.err.text();
    // The tokens share the start "tok-", so one search covers them all; the expected prefixes
    // likewise end at "/send", without the query.
    EXPECT_EQ(c.r.err.text().find("tok-"), std::string::npos) << c.r.err.text();
  }
  // The silent case is picked by its position, so a new case belongs after it or this index has to
  // change.
  EXPECT_NE(cases[2].r.err.text().find("Timeout"), std::string::npos) << cases[2].r.err.text();
}

}  // namespace
}  // namespace tovrel_tools::http
