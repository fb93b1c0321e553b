// The secret registry in the states the service runs in, for the benchmarks: every written line
// passes the scrub, and its cost depends on what is registered, so a figure taken with an empty
// registry is not the figure of production.
//   production - what reading the settings registers: the three database passwords, the two mailbox
//                passwords, the provider password and the WeChat app secret;
//   full       - the registry at its capacity (64 kept for good, the 64 most recent), the rest
//                filled with access-token-like values, as a long day of token refreshes leaves it.
// Header-only: each bench is one source file.
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secrets/secrets.h"

namespace bench {

enum class SecretState { kProduction, kFull };

inline constexpr SecretState kSecretStates[] = {SecretState::kProduction, SecretState::kFull};
// The registry's capacity, as src/platform/secrets/secrets.cpp keeps it.
inline constexpr std::size_t kSecretCapacity = 128;

inline const char* SecretStateName(SecretState s) {
  return s == SecretState::kProduction ? "production secrets (7)" : "registry full (128)";
}

// The configured values a deployment has: passwords of the three connection strings (the first the
// bench's own database password when it has one), the mailboxes, the provider, the app secret.
inline std::vector<std::string> ProductionSecretValues(std::string_view databasePassword = {}) {
  std::vector<std::string> out = {databasePassword.size() >= 4 ? std::string(databasePassword) : "orvane-db-Pa55w0rd",
                                  "rddp-reader-9kQ2",
                                  "edb-writer-77Lm",
                                  "alert-mail-Zp41q",
                                  "report-mail-Tt8w3",
                                  "lz-Provider-2021",
                                  "5ec2e7a9b1c04d6f8e3a2b1c0d9e8f7a"};
  return out;
}

// WeChat access tokens: 136 signs of letters, digits, "_" and "-".
inline std::string TokenLikeValue(std::mt19937& rng) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  std::string token;
  for (int i = 0; i < 136; ++i) token += kAlphabet[rng() % 64];
  return token;
}

// Makes `state` the registry's state: the registry is emptied, then filled as the service fills it.
// `extra` are values the bench's own set-up registers anyway (its provider password, say); they count
// towards the capacity.
inline void UseSecretState(SecretState state, std::string_view databasePassword = {},
                           const std::vector<std::string>& extra = {}) {
  platform::secrets::ClearForTest();
  std::size_t n = 0;
  for (const auto& v : ProductionSecretValues(databasePassword)) platform::secrets::Add(v), ++n;
  for (const auto& v : extra) platform::secrets::Add(v), ++n;
  if (state == SecretState::kFull) {
    std::mt19937 rng(7);
    for (; n < kSecretCapacity; ++n) platform::secrets::Add(TokenLikeValue(rng));
  }
}

// The median and range of a bench's rounds.
struct Spread {
  double median = 0, min = 0, max = 0;
};
inline Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// "met" or "NOT met" for a ratio against its goal.
inline const char* Verdict(double ratio, double goal) { return ratio <= goal ? "met" : "NOT met"; }

}  // namespace bench
