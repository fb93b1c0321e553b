// Peak resident memory of one huge provider answer: a 60 MB price answer fetched with Get from a
// local server in a process of its own, shown as the price sync shows it (console line and task
// log line of the cut body) and decoded into its record, as the sync decodes it: the record keeps the
// body and views of its texts. Prints the peak (VmHWM) above the idle footprint beside the floor, the
// body itself and the index of its prices the record adds, and the target of two bodies; the peak of
// the fetch alone; and, for comparison, what the prices take as plain records of strings (built
// directly, without JSON).
//   build-test/bench/huge_answer_bench [megabytes]
// Two shapes: prices whose bulk is in their texts (memo), and the same size in small prices; each with
// the secrets production registers and with the secret registry full.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/console.h"
#include "platform/text/peer_text.h"
#include "platform/text/text.h"
#include "production_secrets.h"
#include "services/longzhong_support.h"
#include "support/lz_stand_in.h"
#include "support/process.h"
#include "tovrel_tools/http/http.h"
#include "tovrel_tools/http/lz_records.h"

extern char** environ;

namespace {

// A plain HTTP server on a free port that answers every GET with the file "body"; writes its port
// to the file "port".
constexpr const char* kServer = R"(
import http.server, os, sys
os.chdir(sys.argv[1])
body = open('body', 'rb').read()
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
open('port.tmp', 'w').write(str(s.server_address[1]))
os.rename('port.tmp', 'port')
s.serve_forever()
)";

long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  }
  return -1;
}

// Sets VmHWM back to the current resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

tovrel_tools::http::LzPriceData price(int i, std::size_t memo) {
  return {.Id = std::to_string(i),
          .PriceDate = "2021-03-09",
          .Memo = std::string(memo, 'm'),
          .Price = "8650",
          .CnyPrice = "1",
          .ZsyPrice = "",
          .ZshPrice = "3",
          .LowPrice = "8600",
          .HighPrice = "8700",
          .RisePrice = "-5",
          .TonPrice = "",
          .PriceType = "p",
          .UpdateDate = "2021-03-09 12:00:00"};
}

// An answer of at least `bytes` in prices; `count` is set to how many.
std::string priceAnswer(std::size_t bytes, std::size_t memo, std::size_t& count) {
  nlohmann::json data = nlohmann::json::array();
  std::size_t size = 0;
  for (count = 0; size < bytes; ++count) {
    nlohmann::json p = testsupport::LzPriceJson(price(static_cast<int>(count), memo));
    size += p.dump().size() + 1;
    data.push_back(std::move(p));
  }
  return nlohmann::json{{"code", 1}, {"msg", "ok"}, {"data", std::move(data)}}.dump();
}

// What the record decoded from that answer takes on its own, made without any JSON: the prices in a
// list of just their number.
long recordsKb(std::size_t count, std::size_t memo) {
  malloc_trim(0);
  const long before = statusKb("VmRSS:");
  std::vector<tovrel_tools::http::LzPriceData> prices;
  prices.reserve(count);
  for (std::size_t i = 0; i < count; ++i) prices.push_back(price(static_cast<int>(i), memo));
  return statusKb("VmRSS:") - before;
}

struct Figures {
  std::size_t body = 0;
  long idleKb = 0, peakKb = 0;
  long fetchedKb = 0;  // the peak once the body is fetched, before it is decoded
  long recordsKb = 0;  // what the prices take as plain records
  std::size_t prices = 0;
  std::size_t copied = 0;  // bytes of texts the record holds apart from the body
};

Figures measure(const std::filesystem::path& dir, std::size_t bytes, std::size_t memo) {
  Figures f;
  {
    std::string body = priceAnswer(bytes, memo, f.prices);
    std::ofstream(dir / "body", std::ios::binary) << body;
  }
  f.recordsKb = recordsKb(f.prices, memo);
  std::filesystem::remove(dir / "port");
  const std::string dirText = dir.string();
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(kServer),
                  const_cast<char*>(dirText.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot start python3\n");
    std::exit(1);
  }
  while (!std::filesystem::exists(dir / "port")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string port;
  std::ifstream(dir / "port") >> port;

  f.body = std::filesystem::file_size(dir / "body");
  malloc_trim(0);  // what building the answer freed is given back, so the decoder cannot reuse it unseen
  f.idleKb = statusKb("VmRSS:");
  resetPeak();
  {
    auto got = tovrel_tools::http::Get("http://127.0.0.1:" + port + "/price/getPrice");
    if (got.err) {
      std::fprintf(stderr, "get: %s\n", got.err.text().c_str());
      std::exit(1);
    }
    f.fetchedKb = statusKb("VmHWM:");
    {
      const std::string shown = services::lz::Shown(got.value);
      platform::ConsoleLine("body", shown);  // standard output goes to /dev/null, as under the service
    }
    auto resp = services::lz::DecodePriceAnswer(std::move(got.value));
    if (resp.err) {
      std::fprintf(stderr, "decode: %s\n", resp.err.text().c_str());
      std::exit(1);
    }
    f.peakKb = statusKb("VmHWM:");
    f.copied = resp.value.Data.StoredBytes();
    if (resp.value.Data.size() != f.prices ||
        !(resp.value.Data.back() == price(static_cast<int>(f.prices) - 1, memo))) {
      std::fprintf(stderr, "decode: not the prices sent\n");
      std::exit(1);
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
  testsupport::TempDir dir("orvane-huge-answer");
  // Console lines of the answer go nowhere; the figures go to standard error.
  const int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, STDOUT_FILENO);
  struct Shape {
    const char* name;
    std::size_t memo;
  } shapes[] = {{"texts (1 KB memo a price)", 1000}, {"small prices (no memo)", 0}};
  for (const bench::SecretState state : bench::kSecretStates)
    for (const auto& s : shapes) {
      bench::UseSecretState(state);
      std::fprintf(stderr, "%s, ", bench::SecretStateName(state));
      const Figures f = measure(dir.path(), megabytes * 1000 * 1000, s.memo);
      const double bodyMb = f.body / 1e6;
      const double aboveMb = (f.peakKb - f.idleKb) * 1024 / 1e6;
      const double recordsMb = f.recordsKb * 1024 / 1e6;
      using Prices = decltype(services::lz::PriceAnswer::Data);
      const double indexMb = static_cast<double>(f.prices * Prices::kEntryBytes) / 1e6;
      std::fprintf(stderr,
                   "%-28s body %.1f MB (%zu prices): idle %.1f MB, peak %.1f MB, above idle %.1f MB = %.2f bodies; "
                   "the fetch alone %.2f (floor: the body and the index of its prices, 1.00 + %.2f = %.2f; "
                   "target <= 2.00; as plain records the prices alone take %.2f); texts copied %zu bytes\n",
                   s.name, bodyMb, f.prices, f.idleKb / 1024.0 * 1.024, f.peakKb / 1024.0 * 1.024, aboveMb,
                   aboveMb / bodyMb, (f.fetchedKb - f.idleKb) * 1024 / 1e6 / bodyMb, indexMb / bodyMb,
                   1 + indexMb / bodyMb, recordsMb / bodyMb, f.copied);
    }
  return 0;
}
