/*
 * Checks that registered secret values leave Scrub and the console writers as kMask, whether they
 * appear raw, percent-encoded or JSON-escaped. The fixture fills the registry with the printable
 * passwords before each test and empties it afterwards, and the tests add further values on top.
 * Helpers spell a password the way an encoder would, and the expected strings hold the surrounding
 * text too, so a mask that is too wide fails as well as one that is missing. The registry is
 * shared state: what was added earlier, and by which thread, decides what a later Scrub must hide.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/text.h"

namespace platform::secrets {
namespace {

// Every printable ASCII character, in passwords of 16 (the last one shorter).
std::vector<std::string> PrintablePasswords() {
  std::string all;
  for (char c = ' '; c <= '~'; ++c) all += c;
  std::vector<std::string> out;
  // The range from blank to tilde has 95 characters, so the cuts at 0, 16, ..., 80 give six
  // values. substr stops at the end of the string, which leaves 15 characters for the last.
  for (std::size_t at = 0; at < all.size(); at += 16) out.push_back(all.substr(at, 16));
  return out;
}

// Percent-encoding of `s`; `bare` lists the signs the encoder leaves as they are.
std::string Encoded(const std::string& s, const char* hex, std::string_view bare, bool plus_for_blank) {
  std::string out;
  // The unsigned type keeps bytes above 0x7F from turning negative, which both std::isalnum and
  // the shifts into `hex` rely on. A slash (0x2F) picks hex[2] and hex[15], giving "%2F" or "%2f"
  // depending on the table passed in.
  for (unsigned char c : s) {
    if (std::isalnum(c) || bare.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ' && plus_for_blank) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Puts a backslash before a quote, a backslash or a slash and copies the rest, so p"q becomes
// p\"q. That is enough here because the printable passwords hold no control characters.
std::string JsonEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\' || c == '/') out += '\\';
    out += c;
  }
  return out;
}

// The registry outlives the test object, so without the clearing in TearDown the values one test
// adds would still be masked in the next, and the counts of the retention test would be off.
class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& p : PrintablePasswords()) Add(p);
  }
  void TearDown() override { ClearForTest(); }
};

TEST_F(SecretsTest, EveryFormOfEveryPrintablePasswordIsMasked) {
  struct Form {
    const char* name;
    std::string (*spell)(const std::string&);
  } forms[] = {
      {"raw", [](const std::string& s) { return s; }},
      {"upper hex", [](const std::string& s) { return Encoded(s, "0123456789ABCDEF", "-_.~", false); }},
      {"lower hex, plus", [](const std::string& s) { return Encoded(s, "0123456789abcdef", "-_.~", true); }},
      {"apostrophe and more left bare",
       [](const std::string& s) { return Encoded(s, "0123456789ABCDEF", "-_.~'()*!", true); }},
      {"json", JsonEscaped},
  };
  for (const auto& form : forms) {
    for (const auto& p : PrintablePasswords()) {
      const std::string spelled = form.spell(p);
      SCOPED_TRACE(std::string(form.name) + ": " + spelled);
      // Several passwords contain "&", "=" or a blank themselves, so the neighbours "pwd=" and
      // "&x=1 tail" check that the mask stops exactly at the spelled value.
      EXPECT_EQ(Scrub("url?user=u&pwd=" + spelled + "&x=1 tail"), "url?user=u&pwd=" + std::string(kMask) + "&x=1 tail");
    }
  }
}

TEST_F(SecretsTest, OverlapsShortValuesAndOrdinaryTextAreHandled) {
  Add("abcdefgh");
  Add("efghijkl");
  Add("ab");                                                                   // too short to register
  EXPECT_EQ(Scrub("xx abcdefghijkl yy"), "xx " + std::string(kMask) + " yy");  // one mask for the overlap
  // These are only prefixes of registered values, and "ab" was refused, so nothing is masked.
  EXPECT_EQ(Scrub("ab abc abcdefg"), "ab abc abcdefg");
  EXPECT_EQ(Scrub(""), "");
  // Two occurrences that touch without overlapping also give a single mask.
  EXPECT_EQ(Scrub("abcdefghabcdefgh"), std::string(kMask));
}

TEST_F(SecretsTest, ConfiguredValuesStayWhileOnlyRecentTokensAreKept) {
  // The printable passwords are registered already; fill the permanent part, then renew a token often.
  for (std::size_t i = PrintablePasswords().size(); i < 64; ++i) Add("configured-" + std::to_string(i));
  // The loop above brings the count from 6 to 64. Of the 500 tokens that follow, 1000 to 1499, the
  // test expects the last 64 to remain: 1436 is still masked and 1435 is not.
  for (int i = 0; i < 500; ++i) Add("token-" + std::to_string(1000 + i));
  EXPECT_EQ(Scrub(PrintablePasswords()[0]), std::string(kMask));
  EXPECT_EQ(Scrub("configured-63"), std::string(kMask));
  EXPECT_EQ(Scrub("token-1499 token-1436"), std::string(kMask) + " " + std::string(kMask));
  EXPECT_EQ(Scrub("token-1435"), "token-1435");  // renewed long ago
}

TEST_F(SecretsTest, ErrorTextsArePassedByTheWritersScrub) {
  const std::string p = PrintablePasswords()[2];
  const Error err("login failed for " + p);  // kept as made: only writing it filters it

  ::testing::internal::CaptureStdout();
  // This password runs from "@" to "O", so only its first byte changes and the encoded copy reads
  // "%40ABCDEFGHIJKLMNO". The line therefore carries one raw and one encoded occurrence.
  ConsoleLine("send err:", err.text(), Encoded(p, "0123456789abcdef", "", true));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "send err: login failed for " + std::string(kMask) + " " + std::string(kMask) + "\n");
  ::testing::internal::CaptureStderr();
  WriteErrorLine("report " + err.text());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "report login failed for " + std::string(kMask) + "\n");
}

// A thread that has written before masks a value registered since by another thread.
TEST_F(SecretsTest, ValuesAddedByAnotherThreadAreMaskedFromTheNextWrite) {
  std::mutex mu;
  std::condition_variable cv;
  int stage = 0;
  std::string before, after;
  std::thread writer([&] {
    before = Scrub("token-new-1 " + PrintablePasswords()[1]);
    std::unique_lock lock(mu);
    stage = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return stage == 2; });
    after = Scrub("token-new-1 " + PrintablePasswords()[1]);
  });
  {
    // `stage` orders the two threads: 1 means the first Scrub is done, 2 means the value is
    // registered. Waiting on a predicate keeps this right even if a notification comes before the
    // wait.
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stage == 1; });
    Add("token-new-1");
    stage = 2;
    cv.notify_all();
  }
  writer.join();
  EXPECT_EQ(before, "token-new-1 " + std::string(kMask));
  EXPECT_EQ(after, std::string(kMask) + " " + std::string(kMask));
}

}  // namespace
}  // namespace platform::secrets
