/*
 * Builds random texts character by character from one clock-seeded generator, whose lock is held
 * per draw, so threads drawing at once take turns within their texts.
 */
#include "utils/random.h"

#include <string_view>

#include "platform/time/clock.h"

namespace utils {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*";
// 10 digits, 26 capitals and 26 small letters make 62, so the symbols must stay last in kAlphabet.
constexpr std::string_view kNoSpecialChar = kAlphabet.substr(0, 62);
static_assert(kAlphabet.size() == 70);

uint64_t nowSeed() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(platform::Now().time_since_epoch()).count());
}

// A size of zero or less gives an empty text.
std::string randomText(std::string_view alphabet, int size) {
  std::string out;
  for (int i = 0; i < size; ++i) out += alphabet[static_cast<size_t>(rnd.Intn(static_cast<int>(alphabet.size())))];
  return out;
}

}  // namespace

Random rnd;

// Seeded from the clock already, so a draw before SeedRandom is still not a fixed sequence.
Random::Random() : gen_(nowSeed()) {}

void Random::Seed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(mu_);
  gen_.seed(seed);
}

int Random::Intn(int n) {
  // Both bounds are inclusive: n = 70 draws 0 to 69.
  std::uniform_int_distribution<int> dist(0, n - 1);
  std::lock_guard<std::mutex> lock(mu_);
  return dist(gen_);
}

void SeedRandom() { rnd.Seed(nowSeed()); }

std::string GetRandString(int size) { return randomText(kAlphabet, size); }

std::string GetRandStringNoSpecialChar(int size) { return randomText(kNoSpecialChar, size); }

}  // namespace utils
