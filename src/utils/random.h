// The process-wide random generator and the random texts that give mail subjects a unique tail.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace utils {

// Shared by every thread: `mu_` guards the generator, so draws are serialised.
class Random {
 public:
  Random();
  void Seed(uint64_t seed);
  // A uniform draw from 0 to n - 1; n must be positive.
  int Intn(int n);

 private:
  std::mutex mu_;
  std::mt19937_64 gen_;
};

extern Random rnd;

// Seeds `rnd` with the current time as nanoseconds since 1970 (at start-up, before any task runs).
void SeedRandom();

// `size` characters from the 70-entry alphabet: digits, capitals, small letters, then !@#$%^&*.
std::string GetRandString(int size);
// `size` characters from the first 62 entries: digits, capitals and small letters.
std::string GetRandStringNoSpecialChar(int size);

}  // namespace utils
