// The provider stand-in as a program of its own, for a local stack: serves a small catalogue (two
// indicators with two pages of values, one price product per price type, a week of prices) on
// loopback until SIGINT, SIGTERM or SIGHUP.
//
//   longzhong_stand_in_prog DIR
//
// makes a throwaway CA under DIR/ca, writes DIR/provider.conf with the four lz_* setting lines for the
// run-mode section, and prints those lines and SSL_CERT_FILE=<CA file> (the service must trust that
// CA for the price interface).
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/lz_stand_in.h"
#include "support/process.h"
#include "support/test_ca.h"

namespace {

using nlohmann::json;

constexpr const char* kUser = "lzu1";
constexpr const char* kPassword = "local-pw'1";
constexpr const char* kTypes[] = {"chuchang", "guonei", "guoji", "oil", "lingshou", "guojioil", "base"};

void fill(testsupport::LzStandIn& p) {
  json list = json::array();
  for (int unit : {101, 102}) {
    list.push_back({{"unitid", unit}, {"proUnitName", "华东PP拉丝" + std::to_string(unit)}, {"tempid", 1},
                    {"tempName", "价格"}, {"proid", 7}, {"proName", "聚丙烯"}, {"unit", "元/吨"}, {"type", "日"},
                    {"maxdate", "2021-03-08"}, {"isNormal", "1"}});
    for (int page : {1, 2}) {
      json values = json::array();
      for (int day = 1; day <= 3; ++day) {
        const std::string date = "2021-0" + std::to_string(page + 1) + "-0" + std::to_string(day);
        values.push_back({{"unit_id", unit}, {"pro_cn_name", "聚丙烯"}, {"unit_value", 8000 + day},
                          {"unit_desc", "元/吨"}, {"data_time", date}});
      }
      p.Answer("detail/" + std::to_string(unit) + "/" + std::to_string(page),
               json{{"code", "1"}, {"msg", ""}, {"page", 2}, {"data", values}}.dump());
    }
  }
  p.Answer("list", json{{"code", "1"}, {"msg", ""}, {"data", list}}.dump());
  int id = 4700;
  for (const char* type : kTypes) {
    const std::string priceId = std::to_string(++id);
    p.Answer("product/" + std::string(type),
             json{{"code", 1}, {"msg", "ok"},
                  {"data", {{{"id", priceId}, {"productName", std::string("产品-") + type}, {"unit", "元/吨"}}}}}
                 .dump());
    json prices = json::array();
    for (int day = 3; day <= 9; ++day) {
      prices.push_back({{"id", priceId + "-" + std::to_string(day)}, {"priceDate", "2021-03-0" + std::to_string(day)},
                        {"price", std::to_string(8000 + day)}});
    }
    p.Answer("price/" + priceId, json{{"code", 1}, {"msg", "ok"}, {"data", prices}}.dump());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  sigset_t stop;
  sigemptyset(&stop);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any server thread exists

  const testsupport::TestCa ca = testsupport::MakeTestCa(dir / "ca");
  testsupport::LzStandIn provider(kUser, kPassword, ca);
  fill(provider);
  const std::string settings = "lz_info_url = " + provider.infoUrl() + "\nlz_openapi_url = " + provider.openapiUrl() +
                               "\nlz_username = " + kUser + "\nlz_password = \"" + kPassword + "\"\n";
  testsupport::WriteFile(dir / "provider.conf", settings);
  std::printf("%sSSL_CERT_FILE=%s\n", settings.c_str(), ca.ca_cert.c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stop, &sig);
  std::printf("stopped after %zu requests\n", provider.Requests().size());
  return 0;
}
