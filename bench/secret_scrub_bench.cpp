// The last scrub of written texts with 0, 2, 64 and 128 registered values, beside its floors measured
// in the same run:
//   memchr - one memchr(3) over the same body for a byte it does not hold (the least any filter that
//            looks at every byte can cost), against the pass of the writers' ScrubInPlace;
//   copy   - the body copied into a new string, against Scrub, which returns one.
// Texts: a 1 MiB provider answer (JSON, Chinese names, prices, escaped slashes, a few percent and plus
// signs) and a 160-byte error text. Values: the configured secrets (database and mail passwords, the
// provider password, the WeChat app secret, one holding every sign a query ends a value at), then
// WeChat access tokens to fill the list; then the registry in the states production runs in (its
// configured values alone, and full of access tokens). Medians and ranges of interleaved rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/secrets/secrets.h"
#include "production_secrets.h"

namespace {

// Tells the compiler the value is used, so the measured work is not optimised away.
template <class T>
void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

using Clock = std::chrono::steady_clock;
namespace secrets = platform::secrets;

// What production registers, and one value holding every sign a query ends a value at.
std::vector<std::string> configuredValues() {
  std::vector<std::string> out = bench::ProductionSecretValues();
  out.insert(out.begin() + 1, "Wx2'x\"y%+&=; \xc3\xbc\xe7\xa7\x98z");
  return out;
}

std::vector<std::string> values(std::size_t n) {
  std::vector<std::string> out = configuredValues();
  std::mt19937 rng(7);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  while (out.size() < n) {
    std::string token;
    for (int i = 0; i < 136; ++i) token += alphabet[rng() % 64];
    out.push_back(token);
  }
  out.resize(n);
  return out;
}

std::string providerBody() {
  std::string body = "{\"code\":200,\"msg\":\"ok\",\"data\":[";
  std::mt19937 rng(11);
  for (int i = 0; body.size() < (1u << 20) - 200; ++i) {
    if (i) body += ',';
    body += "{\"id\":" + std::to_string(100000 + i) + ",\"name\":\"\xe5\x9b\xbd\xe5\x86\x85\xe7\x83\xad\xe8\xbd\xa7" +
            std::to_string(rng() % 1000) + "\",\"unit\":\"\xe5\x85\x83/\xe5\x90\xa8\",\"price\":\"" +
            std::to_string(3000 + rng() % 2000) + "." + std::to_string(rng() % 100) +
            "\",\"date\":\"2021-03-09\",\"url\":\"https:\\/\\/info.example\\/p\\/" + std::to_string(i) + "\"";
    if (i % 50 == 0) body += ",\"change\":\"+1.2%\"";
    body += '}';
  }
  body += "]}";
  body.resize(1u << 20, ' ');
  return body;
}

const std::string kErrorText =
    "Post \"https://open.example/price/getPrice?type=oil&username=lzu1&id=4711\": reading the body: "
    "Operation timed out after 30000 milliseconds with 0 bytes received";

template <class F>
double nanos(F&& f, int reps) {
  const auto start = Clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / reps;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void registerValues(std::size_t n) {
  secrets::ClearForTest();
  for (const auto& v : values(n)) secrets::Add(v);
}

// The widest pass the processor lets the matcher take over long texts, as the figures were taken
// with it (the 64-byte one only while the values shorter than 99 bytes are about ten or fewer).
const char* passUsed() {
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bitalg"))
    return "widest pass (64-byte vectors: avx512f, bw, vbmi, bitalg)";
  if (avx2) return "wide pass (avx2, bmi2)";
#endif
  return "portable pass";
}

// One registry state of the bench: its name and how it is made.
struct State {
  std::string name;
  bool production;  // made by bench::UseSecretState; else registerValues(count)
  bench::SecretState state;
  std::size_t count;
};

}  // namespace

int main() {
  const std::string body = providerBody();
  std::string owned = body;  // holds no secret: ScrubInPlace leaves it as it is
  std::vector<State> states;
  for (const std::size_t c : {std::size_t{0}, std::size_t{2}, std::size_t{64}, bench::kSecretCapacity})
    states.push_back({std::to_string(c) + " values", false, bench::SecretState::kProduction, c});
  for (const bench::SecretState st : bench::kSecretStates) states.push_back({bench::SecretStateName(st), true, st, 0});
  const std::size_t kTwo = 1, kFullCount = 3;  // the rows the goals compare
  constexpr int kRounds = 21;
  std::vector<double> memchrNs, copyNs;
  std::vector<std::vector<double>> passNs(states.size()), bodyNs(states.size()), errorNs(states.size());
  for (int round = 0; round < kRounds; ++round) {
    memchrNs.push_back(nanos([&] { keep(std::memchr(body.data(), 1, body.size())); }, 20));
    copyNs.push_back(nanos(
        [&] {
          std::string copy(body);
          keep(copy.data());
        },
        20));
    for (std::size_t c = 0; c < states.size(); ++c) {
      if (states[c].production) {
        bench::UseSecretState(states[c].state);
      } else {
        registerValues(states[c].count);
      }
      passNs[c].push_back(nanos(
          [&] {
            secrets::ScrubInPlace(owned);
            keep(owned.data());
          },
          20));
      bodyNs[c].push_back(nanos(
          [&] {
            std::string out = secrets::Scrub(body);
            keep(out.data());
          },
          10));
      errorNs[c].push_back(nanos(
          [&] {
            std::string out = secrets::Scrub(kErrorText);
            keep(out.data());
          },
          20000));
    }
  }
  secrets::ClearForTest();
  if (owned != body) return 1;
  const bench::Spread floorMemchr = bench::SpreadOf(memchrNs), floorCopy = bench::SpreadOf(copyNs);
  std::printf("1 MiB provider answer, %s: floors memchr %.1f us (%.1f-%.1f), copy %.1f us\n", passUsed(),
              floorMemchr.median / 1e3, floorMemchr.min / 1e3, floorMemchr.max / 1e3, floorCopy.median / 1e3);
  const double two = bench::SpreadOf(passNs[kTwo]).median;
  for (std::size_t c = 0; c < states.size(); ++c) {
    const bench::Spread pass = bench::SpreadOf(passNs[c]);
    const double scrub = median(bodyNs[c]);
    std::printf(
        "  %-22s ScrubInPlace %7.1f us (%.1f-%.1f) = %.2fx memchr, %.2fx with 2 values;"
        " Scrub %7.1f us = %.2fx copy\n",
        states[c].name.c_str(), pass.median / 1e3, pass.min / 1e3, pass.max / 1e3, pass.median / floorMemchr.median,
        pass.median / two, scrub / 1e3, scrub / floorCopy.median);
  }
  for (const std::size_t c : {kFullCount, states.size() - 1}) {
    const double pass = bench::SpreadOf(passNs[c]).median;
    std::printf("  goals, %s: <= 3x memchr %s (%.2fx), <= 1.5x with 2 values %s (%.2fx)\n", states[c].name.c_str(),
                bench::Verdict(pass / floorMemchr.median, 3.0), pass / floorMemchr.median,
                bench::Verdict(pass / two, 1.5), pass / two);
  }
  std::printf("%zu-byte error text:\n", kErrorText.size());
  for (std::size_t c = 0; c < states.size(); ++c)
    std::printf("  %-22s Scrub %6.1f ns\n", states[c].name.c_str(), median(errorNs[c]));
  return 0;
}
